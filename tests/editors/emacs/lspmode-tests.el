;;; lspmode-tests.el --- quillmark-lsp through lsp-mode, under ERT -*- lexical-binding: t; -*-

;;; Commentary:

;; Run by lsp_client_test.sh with QUILLMARK_WORK (the editors' workspace,
;; with its tags and uses files), QUILLMARK_LSP (the server) and
;; QUILLMARK_CASES (the folder of the shared cases).  lsp-mode manages the
;; workspace's RGBDS buffers with quillmark-lsp, configured as the README
;; says; M-. and M-? are pressed at each shared case, through lsp-mode's
;; xref backend.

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

;; The configuration of the README: asm-mode has no language id of its own
;; in lsp-mode.
(add-to-list 'lsp-language-id-configuration '(asm-mode . "asm"))
(lsp-register-client
 (make-lsp-client :new-connection (lsp-stdio-connection (list (getenv "QUILLMARK_LSP")))
                  :activation-fn (lsp-activate-on "asm")
                  :server-id 'quillmark))
(add-to-list 'auto-mode-alist '("\\.inc\\'" . asm-mode))
;; The workspace is the project, without asking.
(lsp-workspace-folders-add (directory-file-name test-support-work))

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

(provide 'lspmode-tests)
;;; lspmode-tests.el ends here
