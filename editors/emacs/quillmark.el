;;; quillmark.el --- Jump to RGBDS definitions through quillmark's tags -*- lexical-binding: t; -*-

;; Copyright (C) 2026 The quillmark developers

;; Author: The quillmark developers
;; Version: 0.1.0
;; Package-Requires: ((emacs "27.1"))
;; Keywords: languages, tools

;; This file is not part of GNU Emacs.

;;; Commentary:

;; An xref backend for RGBDS assembly that reads the ctags-format tags
;; file quillmark writes from the assembler's object files.  After
;;
;;   (require 'quillmark)
;;
;; the standard keys work in RGBDS buffers (`asm-mode' and the modes
;; derived from it, `rgbds-mode', and files ending in .asm, .inc, .z80 or
;; .sm83): \\[xref-find-definitions] jumps to the definition of the name at
;; point, \\[xref-pop-marker-stack] comes back, and a prefix argument
;; prompts for a name, with completion over the tags.
;;
;; Names are taken whole, as RGBDS spells them (Copy#2, Read@HL,
;; Main.loop), and a local reference .loop is looked up as Scope.loop,
;; Scope being the global label in force at point as the assembler reads
;; the text: the last Name: on or above it outside comments and macro
;; bodies, a label that a macro call made, or after ENDL the scope before
;; its LOAD.  When that scope has no such label, every Other.loop is listed.
;;
;; \\[xref-find-references] lists the uses of the name at point that the uses
;; file records (written by quillmark -u), the name resolved as for
;; \\[xref-find-definitions].
;;
;; The tags file is `quillmark-tags-file' when set, else the nearest file
;; named "tags" in the buffer's folder or a folder above it.  The uses
;; file is `quillmark-uses-file' when set, else the file named "uses"
;; beside the tags file.  File names in each are taken relative to its own
;; folder.  Each is read once and again whenever it changes on disk.

;;; Code:

(require 'cl-lib)
(require 'seq)
(require 'subr-x)
(require 'xref)

(defgroup quillmark nil
  "Jump to RGBDS definitions through quillmark's tags file."
  :group 'tools
  :prefix "quillmark-")

(defcustom quillmark-tags-file nil
  "The tags file to read, or nil to look for one.
When nil, the tags file is the nearest file named \"tags\" in the
buffer's folder or a folder above it."
  :type '(choice (const :tag "The nearest \"tags\" above the buffer" nil)
                 (file :tag "This file")))

(defcustom quillmark-uses-file nil
  "The uses file to read, or nil for the file \"uses\" beside the tags file.
quillmark writes the uses file with its option -u."
  :type '(choice (const :tag "\"uses\" beside the tags file" nil)
                 (file :tag "This file")))

(defconst quillmark--name-chars "A-Za-z0-9_.#@$"
  "The characters of an RGBDS name, for `skip-chars-forward'.")

(defconst quillmark--local-re "\\`\\.[A-Za-z0-9_#@$]+\\'"
  "A local reference: a dot and a name without another dot.")

(defconst quillmark--global-label-re
  "^[ \t]*\\([A-Za-z_][A-Za-z0-9_#@$]*\\)::?"
  "A line that defines a global label, Name: or Name::.
Such a line opens the scope of the local labels after it; a line
defining Name.local: opens none.")

(defconst quillmark--file-re "\\.\\(?:asm\\|inc\\|z80\\|sm83\\)\\'"
  "The names of RGBDS source files.")

(defvar quillmark--cache (make-hash-table :test #'equal)
  "The tags files read so far.
Maps a tags file's full name to a `quillmark--tags'.")

(cl-defstruct (quillmark--tags (:constructor quillmark--make-tags))
  "The lines of one tags file."
  (stamp nil :documentation "The file's modification time and size when read.")
  (names nil :documentation "Maps a name to its definitions, in file order.")
  (locals nil :documentation "Maps \".local\" to the names Scope.local.")
  (labels nil :documentation "Maps a full file name to its global labels, each (LINE . NAME).")
  (scopes nil :documentation "Maps a full file name to the one scope of its local labels, or `many'.")
  (files nil :documentation "The full names of the files that the tags name."))

(cl-defstruct (quillmark--def (:constructor quillmark--make-def))
  "Where one tag points: FILE and either LINE or a search REGEXP."
  file line regexp)

(defun quillmark--rgbds-buffer-p ()
  "Return non-nil in a buffer of RGBDS source."
  (or (derived-mode-p 'asm-mode 'rgbds-mode)
      (and buffer-file-name
           (let ((case-fold-search t))
             (string-match-p quillmark--file-re buffer-file-name)))))

(defun quillmark--tags-file ()
  "Return the tags file for the current buffer, or nil if there is none."
  (if quillmark-tags-file
      (expand-file-name quillmark-tags-file)
    (let ((dir (locate-dominating-file
                default-directory
                (lambda (dir) (file-regular-p (expand-file-name "tags" dir))))))
      (and dir (expand-file-name "tags" dir)))))

;;;###autoload
(defun quillmark-xref-backend ()
  "Return the quillmark xref backend in an RGBDS buffer with a tags file."
  (and (quillmark--rgbds-buffer-p)
       (quillmark--tags-file)
       'quillmark))

;;;###autoload
(add-hook 'xref-backend-functions #'quillmark-xref-backend)

;;; Reading the tags file

(defun quillmark--pattern-regexp (pattern)
  "Return a regexp for the line that PATTERN stands for.
PATTERN is a tags file's search address without its delimiters: the
line's text with backslash escapes, anchored by ^ and $."
  (let* ((start (string-prefix-p "^" pattern))
         (end (and (string-suffix-p "$" pattern)
                   (not (string-suffix-p "\\$" pattern))))
         (text (substring pattern (if start 1 0)
                          (if end (1- (length pattern)) (length pattern)))))
    (concat (if start "^" "")
            (regexp-quote (replace-regexp-in-string "\\\\\\(.\\)" "\\1" text t))
            (if end "$" ""))))

(defun quillmark--search-regexp (address)
  "Return the regexp of a tag's search ADDRESS, from its delimiter on."
  ;; Up to the same delimiter not escaped by a backslash.
  (let ((delim (aref address 0))
        (i 1)
        (n (length address)))
    (while (and (< i n) (/= (aref address i) delim))
      (setq i (+ i (if (= (aref address i) ?\\) 2 1))))
    (quillmark--pattern-regexp (substring address 1 (min i n)))))

(defconst quillmark--line-re
  "^\\([^\t\n]+\\)\t\\([^\t\n]+\\)\t\\(?:\\([0-9]+\\)\\|[/?]\\)"
  "A tag line up to its address.
The groups are the name, the file and a line number; without a line
number, the address is a pattern, and the match ends at its delimiter.")

(defun quillmark--read-tags (file)
  "Read the tags FILE into a `quillmark--tags'."
  (let ((names (make-hash-table :test #'equal :size 4096))
        (locals (make-hash-table :test #'equal))
        (labels (make-hash-table :test #'equal))
        (scopes (make-hash-table :test #'equal))
        ;; Every line of a file shares its expanded name.
        (paths (make-hash-table :test #'equal))
        (dir (file-name-directory file))
        ;; The lines' strings are all kept, so collecting garbage while
        ;; they are made finds little and takes most of the time.
        (gc-cons-threshold (max gc-cons-threshold (* 64 1024 1024))))
    (with-temp-buffer
      (let ((coding-system-for-read 'utf-8-unix))
        (insert-file-contents file))
      (goto-char (point-min))
      (while (re-search-forward quillmark--line-re nil t)
        (let* ((name (match-string-no-properties 1))
               (path (match-string-no-properties 2))
               (line (match-string-no-properties 3))
               (regexp (and (not line)
                            (quillmark--search-regexp
                             (buffer-substring-no-properties
                              (1- (point))
                              (progn (skip-chars-forward "^\r\n") (point)))))))
          (unless (string-prefix-p "!_TAG_" name)
            (let ((def (quillmark--make-def
                        :file (or (gethash path paths)
                                  (puthash path (expand-file-name path dir) paths))
                        :line (and line (string-to-number line))
                        :regexp regexp))
                  (known (gethash name names)))
              (unless known
                (when (string-match "\\.[^.]+\\'" name)
                  (push name (gethash (match-string 0 name) locals))))
              (let ((dot (string-match-p "\\." name))
                    (file (quillmark--def-file def)))
                (cond ((null dot)
                       ;; A global label in a section (kind f or v), for
                       ;; the scopes that macro calls open.
                       (when (and line (looking-at ";\"\t[fv]"))
                         (push (cons (quillmark--def-line def) name) (gethash file labels))))
                      ((> dot 0)
                       ;; The one scope of the file's local labels, or many.
                       (let ((known (gethash file scopes 'none)))
                         (cond ((eq known 'none) (puthash file (substring name 0 dot) scopes))
                               ((and (stringp known)
                                     (not (eq t (compare-strings known nil nil name 0 dot))))
                                (puthash file 'many scopes)))))))
              (puthash name (cons def known) names))))
        (forward-line 1)))
    (maphash (lambda (name defs) (puthash name (nreverse defs) names)) names)
    (maphash (lambda (local scoped) (puthash local (nreverse scoped) locals)) locals)
    (quillmark--make-tags :names names :locals locals :labels labels :scopes scopes
                          :files (hash-table-values paths))))

(defun quillmark--stamp (file)
  "Return the modification time and size of FILE, to see it change."
  (let ((attrs (file-attributes file)))
    (and attrs
         (list (file-attribute-modification-time attrs)
               (file-attribute-size attrs)))))

(defun quillmark--tags ()
  "Return the `quillmark--tags' of the current buffer's tags file.
The file is read again only when it has changed on disk."
  (let* ((file (or (quillmark--tags-file)
                   (user-error "No tags file: run quillmark, or set `quillmark-tags-file'")))
         (stamp (or (quillmark--stamp file)
                    (user-error "Cannot read the tags file %s" file)))
         (tags (gethash file quillmark--cache)))
    (unless (and tags (equal (quillmark--tags-stamp tags) stamp))
      (setq tags (quillmark--read-tags file))
      (setf (quillmark--tags-stamp tags) stamp)
      (puthash file tags quillmark--cache))
    tags))

;;; Reading the uses file

(defvar quillmark--uses-cache (make-hash-table :test #'equal)
  "The uses files read so far.
Maps a uses file's full name to a cons of its stamp and its uses, a
`quillmark--uses-text'.")

(cl-defstruct (quillmark--uses-text (:constructor quillmark--make-uses-text))
  "A uses file, kept as its text: its lines are sorted by name, so that
the uses of a name are found by a binary search, and a large file costs
no more than reading it."
  buffer dir (paths (make-hash-table :test #'equal)))

(defun quillmark--uses-file ()
  "Return the file of the places where names are used, or nil if none.
That is the uses file for the current buffer."
  (if quillmark-uses-file
      (expand-file-name quillmark-uses-file)
    (let ((tags (quillmark--tags-file)))
      (and tags (expand-file-name "uses" (file-name-directory tags))))))

(defun quillmark--read-uses (file)
  "Read FILE, written by quillmark -u, into a `quillmark--uses-text'."
  (let ((buffer (get-buffer-create (concat " *quillmark uses " file "*"))))
    (with-current-buffer buffer
      (let ((inhibit-read-only t)
            (coding-system-for-read 'utf-8-unix))
        (erase-buffer)
        (insert-file-contents file)))
    (quillmark--make-uses-text :buffer buffer :dir (file-name-directory file))))

(defun quillmark--uses ()
  "Return the places recorded for the current buffer, or nil.
They come from its uses file, read again only when it has changed on
disk; without one there are none."
  (let* ((file (quillmark--uses-file))
         (stamp (and file (quillmark--stamp file)))
         (known (and stamp (gethash file quillmark--uses-cache))))
    (cond ((not stamp) nil)
          ((and (equal (car known) stamp) (buffer-live-p (quillmark--uses-text-buffer (cdr known))))
           (cdr known))
          (t (let ((uses (quillmark--read-uses file)))
               (puthash file (cons stamp uses) quillmark--uses-cache)
               uses)))))

(defun quillmark--uses-of (from name)
  "Return the places of NAME recorded in the file read into FROM.
Each is a cons of a full file name and a line, in the file's order."
  (when from
    (with-current-buffer (quillmark--uses-text-buffer from)
      (let ((key (concat name "\t"))
            (lo (point-min))
            (hi (point-max))
            found)
        ;; The first line that sorts at or after NAME and a tab.
        (while (< lo hi)
          (goto-char (+ lo (/ (- hi lo) 2)))
          (let ((start (line-beginning-position)))
            (if (string< (buffer-substring-no-properties start (line-end-position)) key)
                (setq lo (min hi (1+ (line-end-position))))
              (setq hi start))))
        (goto-char lo)
        (while (and (not (eobp))
                    (looking-at (concat (regexp-quote key) "\\([^\t\n]+\\)\t\\([0-9]+\\)")))
          (let ((path (match-string-no-properties 1)))
            (push (cons (or (gethash path (quillmark--uses-text-paths from))
                            (puthash path (expand-file-name path (quillmark--uses-text-dir from))
                                     (quillmark--uses-text-paths from)))
                        (string-to-number (match-string-no-properties 2)))
                  found))
          (forward-line 1))
        (nreverse found)))))

(defun quillmark--uses-locals (from local)
  "Return each name Scope.LOCAL recorded in the file read into FROM.
LOCAL is a local part, .x."
  (when from
    (with-current-buffer (quillmark--uses-text-buffer from)
      (goto-char (point-min))
      (let ((re (concat "^\\([^\t\n.]+" (regexp-quote local) "\\)\t"))
            found)
        (while (re-search-forward re nil t)
          (let ((name (match-string-no-properties 1)))
            (unless (equal name (car found))
              (push name found))))
        (nreverse found)))))

;;; Locations

(cl-defstruct (quillmark--pattern-location
               (:constructor quillmark--make-pattern-location (file regexp)))
  "A place in FILE found by searching for REGEXP."
  file regexp)

(cl-defmethod xref-location-marker ((location quillmark--pattern-location))
  "Return a marker at the line LOCATION stands for."
  (with-current-buffer (find-file-noselect (quillmark--pattern-location-file location))
    (save-restriction
      (widen)
      (save-excursion
        (goto-char (point-min))
        (when (re-search-forward (quillmark--pattern-location-regexp location) nil t)
          (goto-char (match-beginning 0)))
        (point-marker)))))

(cl-defmethod xref-location-group ((location quillmark--pattern-location))
  "Return the file name of LOCATION."
  (quillmark--pattern-location-file location))

(defun quillmark--xrefs (name tags)
  "Return the xref items of NAME's definitions in TAGS."
  (mapcar (lambda (def)
            (xref-make name
                       (if (quillmark--def-line def)
                           (xref-make-file-location (quillmark--def-file def)
                                                    (quillmark--def-line def) 0)
                         (quillmark--make-pattern-location
                          (quillmark--def-file def) (quillmark--def-regexp def)))))
          (gethash name (quillmark--tags-names tags))))

;;; The backend

(defconst quillmark--word-re
  "^[ \t]*\\(?:[A-Za-z0-9_.#@$]+:+[ \t:]*\\)?\\([A-Za-z0-9_.#@$]*\\)"
  "A line's code up to its first word after its label, the group.")

(defun quillmark--code (line in-comment)
  "Return (CODE . IN-COMMENT) for the text of LINE.
CODE is LINE with its comments blanked: from ; to the end, and block
comments, which IN-COMMENT says the line begins inside and the
returned IN-COMMENT says it ends inside.  The insides of string
literals are blanked too, their quotes kept."
  (if (and (not in-comment) (not (string-match-p "[\"/]" line)))
      ;; Most lines hold no string and no block comment.
      (cons (substring line 0 (string-match-p ";" line)) nil)
    (quillmark--code-slowly line in-comment)))

(defun quillmark--code-slowly (line in-comment)
  "Return (CODE . IN-COMMENT) for LINE, as `quillmark--code' does."
  (let ((out (copy-sequence line))
        (n (length line))
        (i 0)
        (end nil)
        (in-string nil))
    (while (and (< i n) (not end))
      (let ((c (aref line i))
            (next (and (< (1+ i) n) (aref line (1+ i)))))
        (cond (in-comment
               (aset out i ?\s)
               (when (and (= c ?*) (eq next ?/))
                 (aset out (1+ i) ?\s)
                 (setq in-comment nil i (1+ i))))
              (in-string
               (cond ((= c ?\") (setq in-string nil))
                     (t (aset out i ?\s)
                        (when (and (= c ?\\) next)
                          (setq i (1+ i))
                          (aset out i ?\s)))))
              ((= c ?\") (setq in-string t))
              ((= c ?\;) (setq end i))
              ((and (= c ?/) (eq next ?*))
               (aset out i ?\s)
               (aset out (1+ i) ?\s)
               (setq in-comment t i (1+ i)))))
      (setq i (1+ i)))
    (cons (if end (substring out 0 end) out) in-comment)))

(defun quillmark--word (code)
  "Return the first word of CODE after its label, as written."
  (if (string-match quillmark--word-re code) (match-string 1 code) ""))

(defun quillmark--made-labels (tags &optional file)
  "Return the labels that macros made in the current buffer, from TAGS.
A hash table from a line (from 1) to a global label: a line whose first
word is a name of TAGS (the assembler records macros too), and whose
own label is another, is a macro call that defined that label.  FILE
names the buffer's file, by default the variable `buffer-file-name'."
  (let* ((file (or file buffer-file-name))
         (made (make-hash-table))
         (labels (and tags file
                      (gethash (expand-file-name file) (quillmark--tags-labels tags))))
         (case-fold-search nil))
    (save-excursion
      (save-restriction
        (widen)
        (dolist (label labels)
          (goto-char (point-min))
          (when (zerop (forward-line (1- (car label))))
            (let ((code (car (quillmark--code
                              (buffer-substring-no-properties (point) (line-end-position)) nil))))
              (when (and (not (and (string-match quillmark--global-label-re code)
                                   (equal (match-string 1 code) (cdr label))))
                         (gethash (quillmark--word code) (quillmark--tags-names tags)))
                (puthash (car label) (cdr label) made)))))))
    made))

(cl-defstruct (quillmark--reader (:constructor quillmark--make-reader))
  "Reads a text one line after another, for the scope in force on each."
  scope before-load in-macro in-load in-comment in-body)

(defun quillmark--read-line (reader text lnum made)
  "Read the line TEXT, number LNUM (from 1), with READER.
MADE is `quillmark--made-labels' of the text.  Return a cons of the
line's code and the scope in force on it, nil for none and inside a
macro's body (then the reader's in-body is set)."
  (let* ((r (quillmark--code text (quillmark--reader-in-comment reader)))
         (code (car r))
         (keyword (upcase (quillmark--word code))))
    (setf (quillmark--reader-in-comment reader) (cdr r))
    (setf (quillmark--reader-in-body reader) (quillmark--reader-in-macro reader))
    (cond ((quillmark--reader-in-body reader)
           (setf (quillmark--reader-in-macro reader) (not (equal keyword "ENDM")))
           (cons code nil))
          ((equal keyword "MACRO")
           (setf (quillmark--reader-in-macro reader) t)
           (cons code (quillmark--reader-scope reader)))
          (t
           (when (string-match quillmark--global-label-re code)
             (setf (quillmark--reader-scope reader) (match-string 1 code)))
           (when (gethash lnum made)
             (setf (quillmark--reader-scope reader) (gethash lnum made)))
           (cond ((and (equal keyword "LOAD") (not (quillmark--reader-in-load reader)))
                  (setf (quillmark--reader-before-load reader) (quillmark--reader-scope reader)
                        (quillmark--reader-in-load reader) t))
                 ((and (equal keyword "ENDL") (quillmark--reader-in-load reader))
                  (setf (quillmark--reader-scope reader) (quillmark--reader-before-load reader)
                        (quillmark--reader-in-load reader) nil)))
           (cons code (quillmark--reader-scope reader))))))

(defun quillmark--scope-at (pos &optional tags)
  "Return the global label in force at POS, or nil if there is none.
Read the text as the assembler does: the last Name: or Name:: on or
above POS's line, outside comments and macro bodies (Name: MACRO
defines a macro), is the scope; so is a label that TAGS place on a
macro call; ENDL puts back the scope that stood before its LOAD.
Inside a macro's body there is none: its scope is its caller's."
  (let ((made (quillmark--made-labels tags))
        (reader (quillmark--make-reader))
        (case-fold-search nil)
        (target (save-excursion (goto-char pos) (line-beginning-position)))
        (scope nil) (lnum 1))
    (save-excursion
      (save-restriction
        (widen)
        (goto-char (point-min))
        (while (progn
                 (setq scope (cdr (quillmark--read-line
                                   reader (buffer-substring-no-properties (point) (line-end-position))
                                   lnum made)))
                 (setq lnum (1+ lnum))
                 (and (< (point) target) (zerop (forward-line 1)) (not (eobp)))))))
    scope))

(cl-defmethod xref-backend-identifier-at-point ((_backend (eql quillmark)))
  "Return the whole RGBDS name at point, or nil.
A local name carries the scope of point as its `quillmark-scope'
property."
  (save-excursion
    (skip-chars-backward quillmark--name-chars)
    (let ((start (point)))
      (skip-chars-forward quillmark--name-chars)
      (when (> (point) start)
        (let ((name (buffer-substring-no-properties start (point))))
          (when (string-match-p quillmark--local-re name)
            (put-text-property 0 (length name) 'quillmark-scope
                               (quillmark--scope-at start (ignore-errors (quillmark--tags)))
                               name))
          name)))))

(defun quillmark--resolve (identifier tags &optional places)
  "Return the names that IDENTIFIER stands for, in TAGS (and PLACES).
A name stands for itself.  A local reference .name is Scope.name when
TAGS (or PLACES, a `quillmark--uses-text') knows it, else every other
Scope.name of TAGS (and PLACES)."
  (let ((name (substring-no-properties identifier)))
    (if (not (string-match-p quillmark--local-re name))
        (list name)
      ;; A name typed at the prompt has no scope of its own: point's is used.
      (let* ((scope (or (get-text-property 0 'quillmark-scope identifier)
                        (quillmark--scope-at (point) tags)))
             (scoped (and scope (concat scope name))))
        (if (and scoped (or (gethash scoped (quillmark--tags-names tags))
                            (quillmark--uses-of places scoped)))
            (list scoped)
          (let ((others (copy-sequence (gethash name (quillmark--tags-locals tags)))))
            (dolist (other (quillmark--uses-locals places name))
              (unless (member other others)
                (push other others)))
            others))))))

(cl-defmethod xref-backend-definitions ((_backend (eql quillmark)) identifier)
  "Return the definitions of IDENTIFIER.
A local reference .name is Scope.name, else every other Scope.name."
  (let ((tags (quillmark--tags)))
    (mapcan (lambda (name) (quillmark--xrefs name tags))
            (quillmark--resolve identifier tags))))

(defun quillmark--line-texts (file)
  "Return the lines of FILE as a vector, from its buffer if it has one."
  (let ((buffer (get-file-buffer file)))
    (with-temp-buffer
      (cond (buffer (insert-buffer-substring buffer))
            ((file-readable-p file) (insert-file-contents file)))
      (vconcat (split-string (buffer-string) "\r?\n")))))

(defun quillmark--first-scope (tags file)
  "Return the scope of FILE's local labels above its first global label.
That is the one scope that TAGS give all of FILE's local labels, or nil."
  (let ((scope (gethash file (quillmark--tags-scopes tags))))
    (and (stringp scope) scope)))

(defun quillmark--written-lines (tags file wanted)
  "Return the lines (from 1) of FILE where a name of WANTED is written.
WANTED is a hash table of names.  A name counts written whole in code,
outside comments and strings; a local .x is Scope.x with its line's
scope, as TAGS and the text give it.  FILE's buffer's text counts when
it has one."
  (let ((buffer (get-file-buffer file))
        (found nil))
    (with-temp-buffer
      (cond (buffer (insert-buffer-substring buffer))
            ;; A file over 64 MiB is no source: it is skipped.
            ((and (file-readable-p file)
                  (<= (or (file-attribute-size (file-attributes file)) 0) (* 64 1024 1024)))
             (let ((coding-system-for-read 'utf-8-unix)) (insert-file-contents file))))
      (let ((made (quillmark--made-labels tags file))
            (first (quillmark--first-scope tags file))
            (reader (quillmark--make-reader))
            (case-fold-search nil)
            (global-seen nil)
            (needle (regexp-opt (mapcar (lambda (n) (if (string-match "\\`[^.]+\\(\\..*\\)" n) (match-string 1 n) n))
                                        (hash-table-keys wanted))))
            (lnum 1))
        (goto-char (point-min))
        (while (not (eobp))
          (let* ((r (quillmark--read-line
                     reader (buffer-substring-no-properties (point) (line-end-position)) lnum made))
                 (code (car r))
                 (local (if (setq global-seen (or global-seen (quillmark--reader-scope reader)))
                            (cdr r)
                          first))
                 ;; Only a line that holds a needle is taken apart.
                 (at (if (string-match-p needle code) 0 (length code))))
            (while (string-match "[A-Za-z0-9_.#@$]+" code at)
              (let* ((run (match-string 0 code))
                     (dots (cl-count ?. run))
                     (name (cond ((or (> dots 1) (string-suffix-p "." run)) nil)
                                 ((/= (aref run 0) ?.) run)
                                 ((and local (not (quillmark--reader-in-body reader))
                                       (> (length run) 1))
                                  (concat local run)))))
                (setq at (match-end 0))
                (when (and name (gethash name wanted) (not (eq (car found) lnum)))
                  (push lnum found))))
            (setq lnum (1+ lnum))
            (forward-line 1)))))
    (nreverse found)))

(defun quillmark--source-files (tags needles)
  "Return the source files that hold one of NEEDLES.
They are the .asm and .inc files below the tags file's folder (hidden
folders skipped) and the files that TAGS name, those whose text holds
one of NEEDLES, as grep finds them."
  (let* ((dir (file-name-directory (quillmark--tags-file)))
         (inside (expand-file-name dir))
         (outside (seq-remove (lambda (f) (string-prefix-p inside f)) (quillmark--tags-files tags)))
         (args (append '("-rlaF" "--include=*.asm" "--include=*.inc" "--include=*.ASM" "--include=*.INC"
                         "--exclude-dir=.*")
                       (mapcan (lambda (n) (list "-e" n)) needles)
                       (list "--" (directory-file-name inside))
                       (seq-filter #'file-readable-p outside))))
    (with-temp-buffer
      ;; grep ends with 1 when nothing matched: no file then.
      (apply #'call-process "grep" nil '(t nil) nil args)
      (mapcar #'expand-file-name (split-string (buffer-string) "\n" t)))))

(defun quillmark--place-key (file line)
  "Return the key of LINE of FILE, to list each place once."
  (concat file "\n" (number-to-string line)))

(cl-defmethod xref-backend-references ((_backend (eql quillmark)) identifier)
  "Return the places where IDENTIFIER is used.
They are the uses that quillmark -u recorded, and beside them each
place where the name is written whole in code, which the assembler may
have folded away: a jump it resolved, a constant.  A definition's own
line is left out, unless a use is recorded there.  The name is resolved
as for definitions; each place shows its line, each line once, by file
and then line."
  (let* ((tags (quillmark--tags))
         (uses (quillmark--uses))
         (names (quillmark--resolve identifier tags uses))
         (wanted (make-hash-table :test #'equal))
         (definitions (make-hash-table :test #'equal))
         (places (make-hash-table :test #'equal))
         (texts (make-hash-table :test #'equal))
         (needles nil)
         (extra nil))
    (dolist (name names)
      (puthash name t wanted)
      ;; A Scope.x may be written .x under its scope: a file that holds it
      ;; holds Scope too, or is where the tags put Scope or Scope.x (a
      ;; file included after the label, a label a macro made).
      (let ((scope (if (string-match "\\`\\([^.]+\\)\\." name) (match-string 1 name) name)))
        (push scope needles)
        (dolist (def (append (gethash scope (quillmark--tags-names tags))
                             (and (not (equal scope name)) (gethash name (quillmark--tags-names tags)))))
          (push (quillmark--def-file def) extra)))
      (dolist (def (gethash name (quillmark--tags-names tags)))
        (when (quillmark--def-line def)
          (puthash (quillmark--place-key (quillmark--def-file def) (quillmark--def-line def)) t definitions)))
      (dolist (use (quillmark--uses-of uses name))
        (puthash (quillmark--place-key (car use) (cdr use)) use places)))
    (when names
      (dolist (file (delete-dups (append (quillmark--source-files tags (delete-dups needles))
                                         (seq-filter #'file-readable-p extra))))
        (dolist (line (quillmark--written-lines tags file wanted))
          (let ((key (quillmark--place-key file line)))
            (unless (or (gethash key definitions) (gethash key places))
              (puthash key (cons file line) places))))))
    (mapcar (lambda (place)
              (let* ((file (car place))
                     (line (cdr place))
                     (lines (or (gethash file texts)
                                (puthash file (quillmark--line-texts file) texts))))
                (xref-make (if (<= 1 line (length lines)) (aref lines (1- line)) (car names))
                           (xref-make-file-location file line 0))))
            (sort (hash-table-values places)
                  (lambda (a b) (or (string< (car a) (car b))
                                    (and (string= (car a) (car b)) (< (cdr a) (cdr b)))))))))

(cl-defmethod xref-backend-identifier-completion-table ((_backend (eql quillmark)))
  "Return the names of the tags, for completion."
  (quillmark--tags-names (quillmark--tags)))

(provide 'quillmark)
;;; quillmark.el ends here
