;;; builds-tests.el --- RGBDS's messages in compilation-mode  -*- lexical-binding: t -*-

;;; Commentary:

;; Each RGBDS release's output of each broken project in
;; tests/fixtures/builds, read by `compilation-mode' with quillmark.el's
;; regexps, in the project's folder: the places that `next-error' visits
;; must be the rows of tests/editors/build_cases.tsv (file, line, error or
;; warning); the rows without a place give none.

;;; Code:

(require 'ert)
(require 'compile)
(require 'quillmark)

(defvar builds-tests--dir (getenv "QUILLMARK_BUILDS"))
(defvar builds-tests--cases (getenv "QUILLMARK_CASES"))

(defun builds-tests--rows ()
  "The table's places by case: a list of \"FILE:LINE TYPE\" strings."
  (let ((rows (make-hash-table :test #'equal)))
    (with-temp-buffer
      (insert-file-contents (expand-file-name "build_cases.tsv" builds-tests--cases))
      (dolist (line (split-string (buffer-string) "\n" t))
        (unless (string-prefix-p "#" line)
          (let ((f (split-string line "\t")))
            (puthash (nth 0 f)
                     (append (gethash (nth 0 f) rows)
                             (unless (string-empty-p (nth 1 f))
                               (list (format "%s:%s %s" (nth 1 f) (nth 2 f)
                                             (if (equal (nth 3 f) "error") "E" "W")))))
                     rows)))))
    rows))

(defun builds-tests--places (output folder)
  "The places that compilation-mode finds in OUTPUT, read in FOLDER."
  (with-temp-buffer
    (setq default-directory (file-name-as-directory folder))
    (insert-file-contents output)
    (compilation-mode)
    (compilation--ensure-parse (point-max))
    (let ((pos (point-min)) places)
      (while (setq pos (next-single-property-change pos 'compilation-message))
        (let ((msg (get-text-property pos 'compilation-message)))
          (when (and msg (compilation--message->loc msg))
            (let* ((loc (compilation--message->loc msg))
                   (file (caar (compilation--loc->file-struct loc))))
              (push (format "%s:%s %s" file (compilation--loc->line loc)
                            (if (= (compilation--message->type msg) 2) "E" "W"))
                    places)))))
      (delete-dups (nreverse places)))))

(ert-deftest builds-tests-every-release ()
  "Every release's output of every case gives the table's places."
  (let ((rows (builds-tests--rows))
        (outputs (expand-file-name "outputs" builds-tests--dir))
        (checked 0))
    (dolist (release (directory-files outputs nil "\\`[0-9]"))
      (maphash
       (lambda (id want)
         (let ((got (builds-tests--places
                     (expand-file-name (concat id ".out") (expand-file-name release outputs))
                     (expand-file-name id builds-tests--dir))))
           (should (equal (list release id got) (list release id want)))
           (setq checked (1+ checked))))
       rows))
    (should (= checked (* 7 (hash-table-count rows))))))

;;; builds-tests.el ends here
