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

(defvar eglot-test-work (file-name-as-directory (getenv "QUILLMARK_WORK")))

(setq project-find-functions (list (lambda (_dir) (cons 'transient eglot-test-work))))
(add-to-list 'auto-mode-alist '("\\.inc\\'" . asm-mode))
(add-to-list 'eglot-server-programs `(asm-mode . (,(getenv "QUILLMARK_LSP"))))
(setq eglot-sync-connect t
      eglot-events-buffer-size 0)

(defun eglot-test-cases (name)
  "Return the rows of the cases file NAME, each a list of its fields."
  (with-temp-buffer
    (insert-file-contents (expand-file-name name (getenv "QUILLMARK_CASES")))
    (let (rows)
      (dolist (line (split-string (buffer-string) "\n" t))
        (unless (string-prefix-p "#" line)
          (push (split-string line "\t") rows)))
      (nreverse rows))))

(defun eglot-test-visit (file line text)
  "Visit FILE, managed by eglot, with point on TEXT in LINE."
  (find-file (expand-file-name file eglot-test-work))
  (unless (eglot-managed-p)
    (apply #'eglot--connect (eglot--guess-contact)))
  (should (eglot-managed-p))
  (goto-char (point-min))
  (forward-line (1- line))
  (unless (let ((case-fold-search nil)) (search-forward text (line-end-position) t))
    (error "No %S in %s:%d" text file line))
  (goto-char (match-beginning 0)))

(defun eglot-test-where ()
  "Return the current buffer's file, relative to the workspace, and line."
  (format "%s:%d" (file-relative-name buffer-file-name eglot-test-work) (line-number-at-pos)))

(defun eglot-test-press (keys)
  "Press KEYS as the command loop would run them."
  (execute-kbd-macro (kbd keys)))

(defun eglot-test-listed ()
  "Return the places that the *xref* buffer lists, sorted.
The buffer is left for the next list: a timer of xref's may still
look at it."
  (let ((list (get-buffer "*xref*"))
        places)
    (when list
      (with-current-buffer list
        (goto-char (point-min))
        (while (not (eobp))
          (let ((item (get-text-property (point) 'xref-item)))
            (when item
              (let ((location (xref-item-location item)))
                (push (format "%s:%d" (file-relative-name (xref-location-group location) eglot-test-work)
                              (xref-location-line location))
                      places))))
          (forward-line 1))
        (let ((inhibit-read-only t))
          (erase-buffer))))
    (sort (delete-dups places) #'string<)))

(ert-deftest eglot-test-definitions ()
  "M-. reaches each definition of the shared cases, or says none."
  (dolist (row (eglot-test-cases "definition_cases.tsv"))
    (pcase-let ((`(,what ,file ,line ,text ,want) row))
      (eglot-test-visit file (string-to-number line) text)
      (let ((from (eglot-test-where))
            (xref-after-jump-hook nil))
        (if (string-empty-p (or want ""))
            (let ((this-command 'xref-find-definitions))
              (should-error (eglot-test-press "M-.") :type 'user-error)
              (should (equal (list what (eglot-test-where)) (list what from))))
          (eglot-test-press "M-.")
          (should (equal (list what (eglot-test-where)) (list what want))))))))

(ert-deftest eglot-test-references ()
  "M-? lists the uses of each shared case, with the definitions."
  (dolist (row (eglot-test-cases "uses_cases.tsv"))
    (pcase-let ((`(,what ,file ,line ,text ,want) row))
      (eglot-test-visit file (string-to-number line) text)
      (let* ((definitions (mapcar (lambda (item)
                                    (let ((location (xref-item-location item)))
                                      (format "%s:%d" (file-relative-name (xref-location-group location)
                                                                          eglot-test-work)
                                              (xref-location-line location))))
                                  (xref-backend-definitions 'eglot "LSP identifier at point")))
             (expected (sort (delete-dups (append definitions (split-string (or want "") " " t))) #'string<))
             (xref-after-jump-hook nil))
        (if (null expected)
            (let ((this-command 'xref-find-references))
              (should-error (eglot-test-press "M-?") :type 'user-error))
          (save-current-buffer (save-window-excursion (eglot-test-press "M-?")))
          (should (equal (list what (eglot-test-listed)) (list what expected))))))))

(provide 'eglot-tests)
;;; eglot-tests.el ends here
