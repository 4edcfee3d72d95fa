;;; eglot-tests.el --- quillmark-lsp through eglot, under ERT -*- lexical-binding: t; -*-

;;; Commentary:

;; Run by lsp_client_test.sh with QUILLMARK_WORK (the editors' workspace,
;; with its tags and uses files), QUILLMARK_RENAME (the rename project,
;; with its own), QUILLMARK_LSP (the server) and QUILLMARK_CASES (the
;; folder of the shared cases).  Eglot manages the workspaces' RGBDS
;; buffers with quillmark-lsp; M-. and M-? are pressed at each shared case,
;; as a user presses them, through eglot's xref backend, the addresses
;; of the rename project are looked for as C-M-. looks for them,
;; `eglot-rename' renames at each rename case, and a save builds.

;;; Code:

(require 'ert)
;; Debian's elpa-eglot, and the packages it needs, from their folders.
(dolist (dir (file-expand-wildcards "/usr/share/emacs/site-lisp/elpa/*"))
  (add-to-list 'load-path dir))
(require 'eglot)
(load (expand-file-name "test-support" (file-name-directory (or load-file-name buffer-file-name))) nil t)

(defvar eglot-test-renames (file-name-as-directory (getenv "QUILLMARK_RENAME"))
  "The rename project.")

(defvar eglot-test-builds
  (let ((dir (file-name-as-directory (make-temp-file "quillmark-builds" t))))
    (copy-directory (expand-file-name "../fixtures/builds/include" (getenv "QUILLMARK_CASES")) dir t t t)
    dir)
  "A copy of a project that fails to build, for the build on save.")

(setq project-find-functions
      (list (lambda (dir)
              (cons 'transient (cond ((file-in-directory-p dir eglot-test-renames) eglot-test-renames)
                                     ((file-in-directory-p dir eglot-test-builds) eglot-test-builds)
                                     (t test-support-work))))))
(add-to-list 'auto-mode-alist '("\\.inc\\'" . asm-mode))
(add-to-list 'eglot-server-programs `(asm-mode . (,(getenv "QUILLMARK_LSP"))))
(setq eglot-sync-connect t
      eglot-events-buffer-size 0)

(defun eglot-test-visit (file line text)
  "Visit FILE, managed by eglot, with point on TEXT in LINE."
  (test-support-visit file line text)
  (unless (eglot-managed-p)
    (save-excursion (apply #'eglot--connect (eglot--guess-contact))))
  (should (eglot-managed-p)))

(ert-deftest eglot-test-definitions ()
  "M-. reaches each definition of the shared cases, or says none."
  (dolist (row (test-support-rows "definition_cases.tsv"))
    (pcase-let ((`(,what ,file ,line ,text ,want) row))
      (eglot-test-visit file (string-to-number line) text)
      (let ((from (test-support-where))
            (xref-after-jump-hook nil))
        (if (string-empty-p (or want ""))
            (let ((this-command 'xref-find-definitions))
              (should-error (test-support-press "M-.") :type 'user-error)
              (should (equal (list what (test-support-where)) (list what from))))
          (test-support-press "M-.")
          (should (equal (list what (test-support-where)) (list what want))))))))

(ert-deftest eglot-test-references ()
  "M-? lists the uses of each shared case, with the definitions."
  (dolist (row (test-support-rows "uses_cases.tsv"))
    (pcase-let ((`(,what ,file ,line ,text ,want) row))
      (eglot-test-visit file (string-to-number line) text)
      (let* ((definitions (mapcar #'test-support-xref-where
                                  (xref-backend-definitions 'eglot "LSP identifier at point")))
             (expected (sort (delete-dups (append definitions (split-string (or want "") " " t))) #'string<))
             (xref-after-jump-hook nil))
        (if (null expected)
            (let ((this-command 'xref-find-references))
              (should-error (test-support-press "M-?") :type 'user-error))
          (save-current-buffer (save-window-excursion (test-support-press "M-?")))
          (should (equal (list what (test-support-listed)) (list what expected))))))))

(defun eglot-test-edited-lines ()
  "Return the lines of the rename project's buffers that differ from their files.
Each is FILE:LINE, FILE relative to the project, by file and line."
  (let (lines)
    (dolist (buffer (buffer-list))
      (let ((file (buffer-file-name buffer)))
        (when (and file (file-in-directory-p file eglot-test-renames))
          (let ((disk (with-temp-buffer
                        (insert-file-contents file)
                        (split-string (buffer-string) "\n")))
                (now (with-current-buffer buffer
                       (split-string (buffer-substring-no-properties (point-min) (point-max)) "\n")))
                (n 1))
            (while (or disk now)
              (unless (equal (car disk) (car now))
                (push (cons (file-relative-name file eglot-test-renames) n) lines))
              (setq disk (cdr disk) now (cdr now) n (1+ n)))))))
    (mapconcat (lambda (l) (format "%s:%d" (car l) (cdr l)))
               (sort lines (lambda (a b) (if (equal (car a) (car b)) (< (cdr a) (cdr b))
                                           (string< (car a) (car b)))))
               " ")))

(ert-deftest eglot-test-addresses ()
  "C-M-. (`xref-find-apropos') at each address of address_cases.tsv: the
engine's workspace symbols, the label first (an item shows its line, not
the engine's name for it)."
  (cl-letf ((test-support-work eglot-test-renames))
    (dolist (row (test-support-rows "address_cases.tsv"))
      (pcase-let ((`(,kind ,asked ,name ,where) row))
        (when (equal kind "symbol")
          (eglot-test-visit "main.asm" 1 "INCLUDE")
          (let ((found (xref-backend-apropos 'eglot asked)))
            (should (equal (list asked (and found (test-support-xref-where (car found))))
                           (list asked (if (equal name "-") nil where))))))))))

(ert-deftest eglot-test-renames ()
  "`eglot-rename' edits the lines of each rename case, or none where refused."
  ;; Eglot asks before it edits files that no buffer visits: the user
  ;; answers yes.
  (cl-letf ((test-support-work eglot-test-renames)
            ((symbol-function 'y-or-n-p) (lambda (&rest _) t)))
    (dolist (row (test-support-rows "rename_cases.tsv"))
      (pcase-let ((`(,what ,file ,line ,text ,_name ,new ,by ,want) row))
        (eglot-test-visit file (string-to-number line) text)
        (if (string-empty-p by)
            (progn
              (eglot-rename new)
              (should (equal (list what (eglot-test-edited-lines)) (list what want))))
          (let ((err (should-error (eglot-rename new) :type 'jsonrpc-error)))
            (should (equal (list what (alist-get 'jsonrpc-error-message (cdr err)))
                           (list what want))))
          (should (equal (list what (eglot-test-edited-lines)) (list what ""))))
        ;; Each case starts from the files as they are on disk.
        (dolist (buffer (buffer-list))
          (with-current-buffer buffer
            (when (and buffer-file-name (buffer-modified-p))
              (revert-buffer t t t))))))))

(provide 'eglot-tests)
(ert-deftest eglot-test-builds ()
  "A save builds, with the README's `eglot-workspace-configuration': the
build's messages (RGBDS 1.0's, replayed) are flymake's diagnostics, at
their innermost places."
  (let ((eglot-workspace-configuration
         `(:quillmark (:buildCommand ["sh" "-c" "cat \"$0\"; exit 1"
                                      ,(expand-file-name "../fixtures/builds/outputs/1.0.3/include.out"
                                                         (getenv "QUILLMARK_CASES"))]))))
    (cl-letf ((test-support-work eglot-test-builds))
      (eglot-test-visit "main.asm" 1 "SECTION")
      (set-buffer-modified-p t)
      (save-buffer)
      (let ((deadline (+ (float-time) 10)))
        (while (and (< (float-time) deadline) (null (flymake-diagnostics)))
          (accept-process-output nil 0.1)))
      (should (equal (mapcar (lambda (d)
                               (list (line-number-at-pos (flymake-diagnostic-beg d)) (flymake-diagnostic-type d)
                                     (flymake-diagnostic-text d)))
                             (flymake-diagnostics))
                     '((5 eglot-error "rgbasm: syntax error, unexpected symbol")))))))

;;; eglot-tests.el ends here
