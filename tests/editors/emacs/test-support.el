;;; test-support.el --- what the Emacs ERT files share -*- lexical-binding: t; -*-

;;; Commentary:

;; Loaded by quillmark-tests.el, eglot-tests.el and lspmode-tests.el, which run with
;; QUILLMARK_WORK (the work folder: sources, tags and uses files) and
;; QUILLMARK_CASES (the folder of the shared cases files).

;;; Code:

(require 'xref)

(defvar test-support-work (file-name-as-directory (getenv "QUILLMARK_WORK"))
  "The folder of the example sources and their tags file.")

(defun test-support-rows (name)
  "Return the rows of the shared cases file NAME, each a list of its fields."
  (with-temp-buffer
    (insert-file-contents (expand-file-name name (getenv "QUILLMARK_CASES")))
    (let (rows)
      (dolist (line (split-string (buffer-string) "\n" t))
        (unless (string-prefix-p "#" line)
          (push (split-string line "\t") rows)))
      (nreverse rows))))

(defun test-support-visit (file line text)
  "Visit FILE with point on the first character of TEXT in LINE."
  (find-file (expand-file-name file test-support-work))
  (goto-char (point-min))
  (forward-line (1- line))
  (unless (let ((case-fold-search nil)) (search-forward text (line-end-position) t))
    (error "No %S in %s:%d" text file line))
  (goto-char (match-beginning 0)))

(defun test-support-where ()
  "Return the current buffer's file, relative to the work folder, and line."
  (format "%s:%d" (file-relative-name buffer-file-name test-support-work)
          (line-number-at-pos)))

(defun test-support-xref-where (item)
  "Return the file, relative to the work folder, and line of xref ITEM."
  (let ((location (xref-item-location item)))
    (format "%s:%d" (file-relative-name (xref-location-group location) test-support-work)
            (xref-location-line location))))

(defun test-support-press (keys)
  "Press KEYS, given as `kbd' reads them, as the command loop runs them."
  (execute-kbd-macro (kbd keys)))

(defun test-support-listed ()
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
              (push (test-support-xref-where item) places)))
          (forward-line 1))
        (let ((inhibit-read-only t))
          (erase-buffer))))
    (sort (delete-dups places) #'string<)))

(provide 'test-support)
;;; test-support.el ends here
