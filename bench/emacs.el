;;; emacs.el --- Times the Emacs backend on a large tags file -*- lexical-binding: t; -*-

;;; Commentary:

;; emacs -Q --batch -L editors/emacs -l bench/emacs.el
;;
;; Writes a tags file of 50,000 lines (two thirds global labels, a third
;; Scope.local labels, over 200 source files) in a temporary folder, then
;; times the first lookup (which reads the file), a thousand lookups of
;; global names, a thousand of local references under their scope, and
;; building the completion list of one prefix.

;;; Code:

(require 'quillmark)
(require 'benchmark)

(defvar quillmark-bench-dir (make-temp-file "quillmark-bench" t))

(let ((default-directory (file-name-as-directory quillmark-bench-dir))
      (lines 50000))
  (with-temp-file "tags"
    (dotimes (i lines)
      (insert (if (zerop (% i 3))
                  (format "Func_%05d.loop\tsrc/file_%03d.asm\t%d;\"\tl\n" (1- i) (% i 200) (1+ i))
                (format "Func_%05d\tsrc/file_%03d.asm\t%d;\"\tf\n" i (% i 200) i)))))
  (with-temp-buffer
    (insert "Func_00002:\n    jr .loop\n")
    (asm-mode)
    (goto-char (point-max))
    (let ((first (benchmark-elapse (xref-backend-definitions 'quillmark "Func_00001")))
          (globals (benchmark-elapse
                     (dotimes (i 1000)
                       (xref-backend-definitions 'quillmark (format "Func_%05d" (* 7 i))))))
          (locals (benchmark-elapse
                    (dotimes (_ 1000)
                      (xref-backend-definitions 'quillmark ".loop"))))
          (completion (benchmark-elapse
                        (all-completions "Func_001" (xref-backend-identifier-completion-table 'quillmark)))))
      (princ (format "tags file: %d lines\n" lines))
      (princ (format "first lookup, reading the file: %.3f s\n" first))
      ;; A thousand lookups take as many seconds as one takes milliseconds.
      (princ (format "one lookup of a global name:    %.3f ms\n" globals))
      (princ (format "one lookup of .loop in scope:   %.3f ms\n" locals))
      (princ (format "completions of Func_001:        %.3f ms\n" (* 1000 completion))))))
(delete-directory quillmark-bench-dir t)

;;; emacs.el ends here
