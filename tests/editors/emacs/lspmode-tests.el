;;; lspmode-tests.el --- quillmark-lsp through lsp-mode, under ERT -*- lexical-binding: t; -*-

;;; Commentary:

;; Run by lsp_client_test.sh with QUILLMARK_WORK (the editors' workspace,
;; with its tags and uses files), QUILLMARK_LSP (the server) and
;; QUILLMARK_CASES (the folder of the shared cases).  lsp-mode manages the
;; workspace's RGBDS buffers with quillmark-lsp, configured as the README
;; says; M-. and M-? are pressed at each shared case, through lsp-mode's
;; xref backend; in the rename project (QUILLMARK_RENAME), its addresses
;; are looked for as C-M-. looks for them, and lsp-treemacs's call
;; hierarchy is opened at each call case.

;;; Code:

(require 'ert)
;; Debian's elpa-lsp-mode, and the packages it needs, from their folders.
(dolist (dir (file-expand-wildcards "/usr/share/emacs/site-lisp/elpa/*"))
  (add-to-list 'load-path dir))
(load (expand-file-name "test-support" (file-name-directory (or load-file-name buffer-file-name))) nil t)
(setq lsp-session-file (expand-file-name ".lsp-session" test-support-work)
      lsp-enable-file-watchers nil
      lsp-headerline-breadcrumb-enable nil
      lsp-modeline-code-actions-enable nil
      lsp-modeline-diagnostics-enable nil
      lsp-modeline-workspace-status-enable nil
      lsp-completion-enable nil
      lsp-diagnostics-provider :none
      lsp-lens-enable nil
      lsp-signature-auto-activate nil
      lsp-enable-on-type-formatting nil
      lsp-enable-snippet nil
      lsp-restart 'ignore
      lsp-log-io nil)
(require 'lsp-mode)
;; The call hierarchy's view is lsp-treemacs's (Debian's elpa-lsp-treemacs),
;; where it is installed. Debian's treemacs 2.8 lacks a variable that its
;; lsp-treemacs 0.4 reads.
(defvar lspmode-test-treemacs
  (and (require 'treemacs nil t)
       (progn (defvar treemacs-text-scale nil) t)
       (require 'lsp-treemacs nil t))
  "Whether lsp-treemacs, and with it the call hierarchy's view, is here.")

;; The configuration of the README: asm-mode has no language id of its own
;; in lsp-mode.
(add-to-list 'lsp-language-id-configuration '(asm-mode . "asm"))
(lsp-register-client
 (make-lsp-client :new-connection (lsp-stdio-connection (list (getenv "QUILLMARK_LSP")))
                  :activation-fn (lsp-activate-on "asm")
                  :server-id 'quillmark))
(add-to-list 'auto-mode-alist '("\\.inc\\'" . asm-mode))
;; The workspaces are the projects, without asking.
(defvar lspmode-test-renames (file-name-as-directory (getenv "QUILLMARK_RENAME"))
  "The rename project, with its symbol files.")
(lsp-workspace-folders-add (directory-file-name test-support-work))
(lsp-workspace-folders-add (directory-file-name lspmode-test-renames))

(defun lspmode-test-visit (file line text)
  "Visit FILE, managed by lsp-mode, with point on TEXT in LINE.
Point goes past a leading . or #, which asm-mode takes for punctuation:
lsp-mode asks for a symbol at point before it sends the request."
  (test-support-visit file line text)
  (when (memq (char-after) '(?. ?#))
    (forward-char))
  (unless (bound-and-true-p lsp-mode)
    (lsp)
    (with-timeout (10 (error "lsp-mode did not start the server"))
      (while (not (and (lsp-workspaces)
                       (eq (lsp--workspace-status (car (lsp-workspaces))) 'initialized)))
        (accept-process-output nil 0.05))))
  (should (bound-and-true-p lsp-mode)))

(ert-deftest lspmode-test-definitions ()
  "M-. reaches each definition of the shared cases, or stays."
  (dolist (row (test-support-rows "definition_cases.tsv"))
    (pcase-let ((`(,what ,file ,line ,text ,want) row))
      (lspmode-test-visit file (string-to-number line) text)
      (let ((from (test-support-where))
            (xref-after-jump-hook nil))
        (if (string-empty-p (or want ""))
            (progn
              (ignore-errors (test-support-press "M-."))
              (should (equal (list what (test-support-where)) (list what from))))
          (test-support-press "M-.")
          (should (equal (list what (test-support-where)) (list what want))))))))

(ert-deftest lspmode-test-references ()
  "M-? lists the places of each shared case (lsp-mode asks for no declaration)."
  (dolist (row (test-support-rows "uses_cases.tsv"))
    (pcase-let ((`(,what ,file ,line ,text ,want) row))
      (lspmode-test-visit file (string-to-number line) text)
      (let* ((expected (sort (split-string (or want "") " " t) #'string<))
             (xref-after-jump-hook nil))
        (if (null expected)
            (should-not (ignore-errors
                          (save-current-buffer (save-window-excursion (test-support-press "M-?")))
                          (test-support-listed)))
          (save-current-buffer (save-window-excursion (test-support-press "M-?")))
          (should (equal (list what (test-support-listed)) (list what expected))))))))

(ert-deftest lspmode-test-addresses ()
  "C-M-. (`xref-find-apropos') at each address of address_cases.tsv: the
engine's workspace symbols, the label first, shown as \"[Kind] name\".
lsp-mode 8.0.0 gives xref the protocol's line, which counts from 0, as a
line that counts from 1: its place is the line above the label's."
  (cl-letf ((test-support-work lspmode-test-renames))
    (dolist (row (test-support-rows "address_cases.tsv"))
      (pcase-let ((`(,kind ,asked ,name ,where) row))
        (when (equal kind "symbol")
          (lspmode-test-visit "main.asm" 1 "INCLUDE")
          (let* ((found (car (xref-backend-apropos 'xref-lsp asked)))
                 (shown (and found (replace-regexp-in-string "\\`\\[[A-Za-z]+\\] " "" (xref-item-summary found))))
                 (place (and found (test-support-xref-where found)))
                 (line (and place (string-to-number (substring place (1+ (string-match ":[0-9]+\\'" place))))))
                 (want (and (not (equal name "-"))
                            (string-to-number (substring where (1+ (string-match ":[0-9]+\\'" where)))))))
            (should (equal (list asked shown (and place (substring place 0 (string-match ":[0-9]+\\'" place))))
                           (if want
                               (list asked name (substring where 0 (string-match ":[0-9]+\\'" where)))
                             (list asked nil nil))))
            (when want
              (should (equal (list asked line) (list asked (1- want)))))))))))

(defun lspmode-test-hierarchy (outgoing)
  "Show lsp-treemacs's call hierarchy at point (OUTGOING, else incoming).
Return the names of the first level under the label, in order, once its
node is opened as TAB opens it."
  (let ((source (current-buffer)))
    (lsp-treemacs-call-hierarchy outgoing)
    (let ((view (current-buffer))
          (names nil))
      ;; Its first line is treemacs's hidden root; the label is next.
      (goto-char (point-min))
      (when (zerop (forward-line 1))
        (execute-kbd-macro (kbd "TAB"))
        ;; The children come asynchronously.
        (with-timeout (5 nil)
          (while (< (count-lines (point-min) (point-max)) 3)
            (accept-process-output nil 0.05)))
        (accept-process-output nil 0.2)
        (goto-char (point-min))
        (forward-line 2)
        (while (not (eobp))
          (when (looking-at "^ +[^[:alnum:]/]*\\([^ \n]+\\)")
            (push (match-string-no-properties 1) names))
          (forward-line 1)))
      (quit-window t (get-buffer-window view))
      (set-buffer source)
      (nreverse names))))

(ert-deftest lspmode-test-call-hierarchy ()
  "lsp-treemacs's call hierarchy over lsp-mode lists the callers and
callees of each question of call_cases.tsv, in order."
  (skip-unless lspmode-test-treemacs)
  (let (asked)
    (dolist (row (test-support-rows "call_cases.tsv"))
      (pcase-let* ((`(,direction ,at ,name) row)
                   (entry (assoc (list direction at) asked)))
        (unless entry
          (setq entry (list (list direction at)))
          (push entry asked))
        (unless (equal name "-")
          (setcdr entry (append (cdr entry) (list name))))))
    (should asked)
    (cl-letf ((test-support-work lspmode-test-renames))
      (dolist (entry (nreverse asked))
        (pcase-let* ((`((,direction ,at) . ,names) entry)
                     (`(,file ,line ,column) (split-string at ":")))
          (lspmode-test-visit file (string-to-number line) "")
          (forward-char (1- (string-to-number column)))
          (should (equal (list direction at (lspmode-test-hierarchy (equal direction "out")))
                         (list direction at names))))))))

(provide 'lspmode-tests)
;;; lspmode-tests.el ends here
