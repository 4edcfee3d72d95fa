;;; eglot-tests.el --- quillmark-lsp through eglot, under ERT -*- lexical-binding: t; -*-

;;; Commentary:

;; Run by lsp_client_test.sh with QUILLMARK_WORK (the editors' workspace,
;; with its tags and uses files), QUILLMARK_LSP (the server) and
;; QUILLMARK_CASES (the folder of the shared cases).  Eglot manages the
;; workspace's RGBDS buffers with quillmark-lsp; M-. and M-? are pressed at
;; each shared case, as a user presses them, through eglot's xref backend.

;;; Code:

(require 'ert)
;; Debian's elpa-eglot, and the packages it needs, from their folders.
(dolist (dir (file-expand-wildcards "/usr/share/emacs/site-lisp/elpa/*"))
  (add-to-list 'load-path dir))
(require 'eglot)
(load (expand-file-name "test-support" (file-name-directory (or load-file-name buffer-file-name))) nil t)

(setq project-find-functions (list (lambda (_dir) (cons 'transient test-support-work))))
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

(provide 'eglot-tests)
;;; eglot-tests.el ends here
