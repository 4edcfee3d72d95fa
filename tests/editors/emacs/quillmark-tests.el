;;; quillmark-tests.el --- ERT tests of editors/emacs/quillmark.el -*- lexical-binding: t; -*-

;;; Commentary:

;; Run by emacs_test.sh in a copy of the example objects' folder, holding
;; the tags file quillmark wrote there, with QUILLMARK_WORK naming it.
;; Every jump goes through the keys M-. and M-, as a user presses them.

;;; Code:

(require 'ert)
(require 'quillmark)
(require 'seq)
(require 'subr-x)
(load (expand-file-name "test-support" (file-name-directory (or load-file-name buffer-file-name))) nil t)

(defun quillmark-test-no-definitions (file line text)
  "Return the message of M-. on TEXT in FILE at LINE, which must fail.
Point must stay where it was."
  (test-support-visit file line text)
  (let ((where (test-support-where))
        ;; As the command loop runs the key: this-command says which
        ;; command it is, and so that it does not prompt.
        (err (let ((this-command 'xref-find-definitions))
               (should-error (call-interactively #'xref-find-definitions)
                             :type 'user-error))))
    (should (equal (test-support-where) where))
    (error-message-string err)))

(defun quillmark-test-cases (name)
  "Return the rows of the shared cases file NAME, each a list of fields.
The file and line fields are made a file relative to the work folder
\(with the references in tests/) and a number; an empty last field is
kept."
  (mapcar (lambda (row)
            (pcase-let ((`(,what ,file ,at ,text ,want) row))
              (list what (if (equal file "refs.asm") "tests/refs.asm" file)
                    (string-to-number at) text (or want ""))))
          (test-support-rows name)))

(defconst quillmark-test-own-jumps
  '(("CR LF tags file" "crlf/rom_labels.asm" 13 ".loop" "crlf/rom_labels.asm:11")
    ("another generator's pattern" "other/src.asm" 3 "Path" "other/src.asm:4")
    ("another generator's backward pattern" "other/src.asm" 5 "Back" "other/src.asm:7")
    ("another generator's pattern, at line 2" "other/src.asm" 8 "Start" "other/src.asm:2"))
  "Jumps of this backend's own, beside the shared cases: what, file,
line, text at point, the file and line M-. reaches.")

(defun quillmark-test-jumps ()
  "Return every jump to try: the shared cases that reach one place, then
this backend's own."
  (append (seq-filter (lambda (c) (not (or (string-empty-p (nth 4 c)) (string-match-p " " (nth 4 c)))))
                      (quillmark-test-cases "definition_cases.tsv"))
          quillmark-test-own-jumps))

(ert-deftest quillmark-test-jumps-and-back ()
  "M-. reaches each definition, and M-, comes back to the reference."
  (dolist (case (quillmark-test-jumps))
    (pcase-let ((`(,what ,file ,line ,text ,want) case))
      (test-support-visit file line text)
      (let ((from (point)))
        (should (eq (xref-find-backend) 'quillmark))
        (test-support-press "M-.")
        (should (equal (list what (test-support-where)) (list what want)))
        (should (bolp))
        (test-support-press "M-,")
        (should (equal (list what (test-support-where))
                       (list what (format "%s:%d" file line))))
        (should (equal (list what (point)) (list what from)))))))

(ert-deftest quillmark-test-no-definitions ()
  "Names without a tag give Emacs's own message, with no fallback.
These are the shared cases that reach no place."
  (let ((none (seq-filter (lambda (c) (string-empty-p (nth 4 c)))
                          (quillmark-test-cases "definition_cases.tsv"))))
    (should none)
    (dolist (case none)
      (pcase-let ((`(,_what ,file ,line ,text ,_want) case))
        (should (equal (quillmark-test-no-definitions file line text)
                       (format "No definitions found for: %s" text)))))))

(defun quillmark-test-xref-list (keys)
  "Press KEYS at point and return the text of the *xref* list they show."
  (let ((xref-after-jump-hook nil))
    (test-support-press keys))
  (let ((list (get-buffer "*xref*")))
    (should list)
    (prog1 (with-current-buffer list
             (buffer-substring-no-properties (point-min) (point-max)))
      (kill-buffer list))))

(defun quillmark-test-count (regexp text)
  "Return how many times REGEXP matches in TEXT."
  (with-temp-buffer
    (insert text)
    (how-many regexp (point-min) (point-max))))

(ert-deftest quillmark-test-local-missing-from-its-scope ()
  "A local name that its scope lacks lists every other Scope.name:
the 3,000 .ret of big.asm, each with its line."
  (test-support-visit "tests/refs.asm" 15 ".ret")
  (let ((text (quillmark-test-xref-list "M-.")))
    (should (string-match-p "/big\\.asm$" text))
    (should-not (string-match-p "rom_labels\\|tests/refs" text))
    (should (= (quillmark-test-count "^ *[0-9]+: *\\.ret" text) 3000))))

(ert-deftest quillmark-test-completion ()
  "C-u M-. prompts, completing over the tags' names."
  (test-support-visit "tests/refs.asm" 8 "NoSuchLabel")
  (should (equal (sort (all-completions "Main." (xref-backend-identifier-completion-table 'quillmark))
                       #'string<)
                 '("Main.explicit" "Main.loop")))
  (test-support-press "C-u M-. Main.l TAB RET")
  (should (equal (test-support-where) "rom_labels.asm:11"))
  (test-support-press "M-,")
  (should (equal (test-support-where) "tests/refs.asm:8")))

(ert-deftest quillmark-test-only-rgbds-buffers ()
  "The backend serves RGBDS buffers and no others."
  (test-support-visit "tests/notes.txt" 1 ".loop")
  (should (eq major-mode 'text-mode))
  (should-not (quillmark-xref-backend))
  (should-not (eq (xref-find-backend) 'quillmark))
  ;; Other extensions, and a buffer in the modes, with no file behind it.
  (dolist (file '("include/hw.inc" "shared.inc"))
    (find-file (expand-file-name file test-support-work))
    (should (eq (xref-find-backend) 'quillmark)))
  (with-temp-buffer
    (setq default-directory test-support-work)
    (should-not (quillmark-xref-backend))
    (asm-mode)
    (should (eq (xref-find-backend) 'quillmark))
    (define-derived-mode rgbds-mode prog-mode "RGBDS")
    (rgbds-mode)
    (should (eq (xref-find-backend) 'quillmark))))

(ert-deftest quillmark-test-tags-file-setting ()
  "`quillmark-tags-file' names the tags file wherever the buffer is."
  (let* ((elsewhere (make-temp-file "quillmark-test" t))
         (file (expand-file-name "far.asm" elsewhere)))
    (unwind-protect
        (progn
          (with-temp-file file (insert "    jp Main\n"))
          (find-file file)
          (should-not (quillmark-xref-backend))
          (let ((quillmark-tags-file (expand-file-name "tags" test-support-work)))
            (search-forward "Main")
            (test-support-press "M-.")
            (should (equal (test-support-where) "rom_labels.asm:9"))))
      (delete-directory elsewhere t))))

(ert-deftest quillmark-test-tags-file-read-again-when-changed ()
  "A tags file that changes on disk is read again."
  (let ((tags (expand-file-name "other/tags" test-support-work))
        (old nil))
    (with-temp-buffer
      (insert-file-contents tags)
      (setq old (buffer-string)))
    (unwind-protect
        (progn
          (test-support-visit "other/src.asm" 3 "Path")
          (test-support-press "M-.")
          (should (equal (test-support-where) "other/src.asm:4"))
          (with-temp-file tags (insert "Path\tsrc.asm\t6;\"\tl\n"))
          (set-file-times tags (time-add (current-time) 10))
          (test-support-visit "other/src.asm" 3 "Path")
          (test-support-press "M-.")
          (should (equal (test-support-where) "other/src.asm:6"))
          (should-not (xref-backend-definitions 'quillmark "Start"))
          (should-not (xref-backend-definitions 'quillmark "Back")))
      (with-temp-file tags (insert old)))))

;;; Without the engine, and buffers without a file

(ert-deftest quillmark-test-no-engine ()
  "Without the engine the backend finds nothing and says so once,
naming the setting."
  (test-support-visit "rom_labels.asm" 6 "Main")
  (let ((quillmark-server "no-such-quillmark-lsp")
        (quillmark--missing-said nil)
        (messages (with-current-buffer (messages-buffer) (point-max))))
    (should-not (xref-backend-definitions 'quillmark "Main"))
    (should-not (xref-backend-definitions 'quillmark "Main"))
    (with-current-buffer (messages-buffer)
      (should (= (quillmark-test-count "quillmark-server"
                                       (buffer-substring-no-properties messages (point-max)))
                 1)))))

(ert-deftest quillmark-test-unsaved-buffer ()
  "A buffer with no file yet, in a folder that does not exist, is
answered from its text, under the tags of the folder above."
  (with-temp-buffer
    (setq default-directory (expand-file-name "gone/away/" test-support-work))
    (asm-mode)
    (insert "Wait:\n.loop\n    jr .loop\n    jp Main\n")
    (should (eq (xref-find-backend) 'quillmark))
    (goto-char (point-min))
    (search-forward "jp ")
    (should (equal (mapcar #'test-support-xref-where
                           (xref-backend-definitions 'quillmark (xref-backend-identifier-at-point 'quillmark)))
                   '("rom_labels.asm:9")))))

;;; Where names are used

(defun quillmark-test-places (places)
  "Return PLACES, file:line words, as this workspace has them, in order.
The references are in tests/ here, which moves them among the files."
  (sort (mapcar (lambda (p) (if (string-prefix-p "refs.asm:" p) (concat "tests/" p) p))
                (split-string places " " t))
        (lambda (a b)
          (let ((fa (substring a 0 (string-match ":[0-9]+\\'" a)))
                (la (string-to-number (substring a (1+ (string-match ":[0-9]+\\'" a)))))
                (fb (substring b 0 (string-match ":[0-9]+\\'" b)))
                (lb (string-to-number (substring b (1+ (string-match ":[0-9]+\\'" b))))))
            (or (string< fa fb) (and (string= fa fb) (< la lb)))))))

(ert-deftest quillmark-test-references ()
  "The backend's references at each case: the recorded uses and the text's."
  (dolist (case (quillmark-test-cases "uses_cases.tsv"))
    (pcase-let ((`(,what ,file ,line ,text ,places) case))
      (test-support-visit file line text)
      (let ((found (xref-backend-references
                    'quillmark (xref-backend-identifier-at-point 'quillmark))))
        (should (equal (list what (mapcar #'test-support-xref-where found))
                       (list what (quillmark-test-places places))))))))

(ert-deftest quillmark-test-references-keys ()
  "M-? lists the uses with their lines; with none, Emacs's own message."
  (test-support-visit "uses.asm" 29 "Far")
  (let ((text (quillmark-test-xref-list "M-? RET")))
    (should (string-match-p "uses\\.asm" text))
    (dolist (want '("10: *jp Far" "13: *jr Far" "17: *farcall Far" "35: *dw Helper, Far"
                    "36: *db BANK(Far)" "42: *ASSERT Far != Table"))
      (should (string-match-p want text)))
    (should (= (quillmark-test-count "^ *[0-9]+:" text) 6)))
  (test-support-visit "scope.asm" 31 "ScopeInComment")
  (let ((err (let ((this-command 'xref-find-references))
               (should-error (test-support-press "M-? RET") :type 'user-error))))
    (should (equal (error-message-string err) "No references found for: ScopeInComment"))))

(ert-deftest quillmark-test-uses-file-setting ()
  "Without a uses file the text's places alone, and no error;
`quillmark-uses-file' names another one."
  (test-support-visit "uses.asm" 29 "Far")
  (let ((quillmark-uses-file (expand-file-name "no/such/uses" test-support-work)))
    (should (equal (mapcar #'test-support-xref-where (xref-backend-references 'quillmark "Far"))
                   '("uses.asm:10" "uses.asm:13" "uses.asm:17" "uses.asm:35" "uses.asm:36" "uses.asm:42"))))
  (let ((other (expand-file-name "other-uses" test-support-work)))
    (with-temp-file other (insert "Far\tuses.asm\t3;\"\tr\n"))
    (let ((quillmark-uses-file other))
      (should (equal (mapcar #'test-support-xref-where (xref-backend-references 'quillmark "Far"))
                     '("uses.asm:3" "uses.asm:10" "uses.asm:13" "uses.asm:17" "uses.asm:35" "uses.asm:36"
                       "uses.asm:42"))))))


;;; Addresses and calls, in the rename project

(defvar quillmark-test-renames (file-name-as-directory (getenv "QUILLMARK_RENAME"))
  "The rename project, with its symbol files, tags and uses files.")

(defun quillmark-test-renames-where (&optional file line)
  "Return FILE and LINE (else the current buffer's) relative to the project."
  (format "%s:%d" (file-relative-name (or file buffer-file-name) quillmark-test-renames)
          (or line (line-number-at-pos))))

(defun quillmark-test-renames-visit (file line column)
  "Visit FILE of the rename project at LINE and COLUMN, both from 1."
  (find-file (expand-file-name file quillmark-test-renames))
  (goto-char (point-min))
  (forward-line (1- line))
  (forward-char (1- column)))

(ert-deftest quillmark-test-goto-address ()
  "M-x quillmark-goto-address reaches each address of address_cases.tsv,
and M-, comes back; an address with no label is a user error."
  (dolist (row (test-support-rows "address_cases.tsv"))
    (pcase-let ((`(,kind ,asked ,name ,where) row))
      (when (equal kind "symbol")
        (quillmark-test-renames-visit "main.asm" 1 1)
        (if (equal name "-")
            (progn
              (should-error (quillmark-goto-address asked) :type 'user-error)
              (should (equal (list asked (quillmark-test-renames-where)) (list asked "main.asm:1"))))
          (should (equal (quillmark-goto-address asked) name))
          (should (equal (list asked (quillmark-test-renames-where)) (list asked where)))
          (test-support-press "M-,")
          (should (equal (list asked (quillmark-test-renames-where)) (list asked "main.asm:1"))))))))

(defun quillmark-test-call-cases ()
  "Return each question of call_cases.tsv with the places it lists.
A list of (DIRECTION FILE LINE COLUMN PLACES), PLACES being file:line
words in order: for callers each place, in its caller's file; for
callees each label's definition."
  (let (asked)
    (dolist (row (test-support-rows "call_cases.tsv"))
      (pcase-let* ((`(,direction ,at ,name ,where ,ranges) row)
                   (key (list direction at))
                   (entry (assoc key asked)))
        (unless entry
          (setq entry (list key))
          (push entry asked))
        (unless (equal name "-")
          (setcdr entry (append (cdr entry)
                                (if (equal direction "out")
                                    (list where)
                                  (mapcar (lambda (r) (concat (car (split-string where ":")) ":"
                                                              (car (split-string r ":"))))
                                          (split-string ranges " " t))))))))
    (mapcar (lambda (entry)
              (pcase-let ((`((,direction ,at) . ,places) entry))
                (pcase-let ((`(,file ,line ,column) (split-string at ":")))
                  (list direction file (string-to-number line) (string-to-number column) places))))
            (nreverse asked))))

(ert-deftest quillmark-test-callers-and-callees ()
  "M-x quillmark-callers and quillmark-callees list each question of
call_cases.tsv in order; a label with none is a user error."
  (let ((cases (quillmark-test-call-cases)))
    (should cases)
    (dolist (case cases)
      (pcase-let ((`(,direction ,file ,line ,column ,places) case))
        (quillmark-test-renames-visit file line column)
        (let* ((command (if (equal direction "in") #'quillmark-callers #'quillmark-callees))
               (got 'none)
               (xref-show-xrefs-function (lambda (fetcher _alist) (setq got (funcall fetcher)))))
          (if (null places)
              (should-error (funcall command) :type 'user-error)
            (funcall command)
            (should (equal (list direction file line
                                 (mapcar (lambda (item)
                                           (let ((location (xref-item-location item)))
                                             (quillmark-test-renames-where (xref-file-location-file location)
                                                                           (xref-file-location-line location))))
                                         got))
                           (list direction file line places))))))))
  ;; As the list shows it: each place under its file, with its caller.
  (quillmark-test-renames-visit "engine/battle.asm" 1 1)
  (quillmark-callers)
  (let ((list (get-buffer "*xref*")))
    (should list)
    (should (string-match-p "UpdatePlayer: \tfarcall StartBattle"
                            (with-current-buffer list (buffer-substring-no-properties (point-min) (point-max)))))
    (kill-buffer list)))

(provide 'quillmark-tests)
;;; quillmark-tests.el ends here
