;;; quillmark.el --- Jump to RGBDS definitions through quillmark's engine -*- lexical-binding: t; -*-

;; Copyright (C) 2026 The quillmark developers

;; Author: The quillmark developers
;; Version: 0.2.0
;; Package-Requires: ((emacs "27.1"))
;; Keywords: languages, tools

;; This file is not part of GNU Emacs.

;;; Commentary:

;; An xref backend for RGBDS assembly over the tags and uses files that
;; quillmark writes from the assembler's object files.  After
;;
;;   (require 'quillmark)
;;
;; the standard keys work in RGBDS buffers (`asm-mode' and the modes
;; derived from it, `rgbds-mode', and files ending in .asm, .inc, .z80 or
;; .sm83): \\[xref-find-definitions] jumps to the definition of the name at
;; point, \\[xref-pop-marker-stack] comes back, and a prefix argument
;; prompts for a name, with completion over the tags.
;; \\[xref-find-references] lists the places where the name is used.
;;
;; \\[quillmark-goto-address] jumps to the label at an address (3a:4123,
;; $3A:$4123, or a ROM offset 0x1037c2), as the symbol files that rgblink
;; writes place it; \\[quillmark-callers] lists the places that reference
;; the label at point, each under its caller, and \\[quillmark-callees]
;; the labels that its body references.
;;
;; Every rule that reads RGBDS source (whole names such as Copy#2 and
;; Main.loop, the scope of a local .loop, where a name is written) is the
;; engine's, quillmark-lsp, which every quillmark editor client shares:
;; the backend keeps a session with it (the Language Server Protocol,
;; through jsonrpc.el) and asks it one question at a time, the buffer's
;; text sent first, so that unsaved changes count.  `quillmark-server'
;; names it.
;;
;; The tags file is `quillmark-tags-file' when set, else the nearest file
;; named "tags" in the buffer's folder or a folder above it.  The uses
;; file is `quillmark-uses-file' when set, else the file named "uses"
;; beside the tags file.

;;; Code:

(require 'cl-lib)
(require 'jsonrpc)
(require 'url-util)
(require 'xref)

(defgroup quillmark nil
  "Jump to RGBDS definitions through quillmark's tags file."
  :group 'tools
  :prefix "quillmark-")

(defcustom quillmark-server "quillmark-lsp"
  "The engine that answers: quillmark-lsp, on the PATH or at this path."
  :type 'string)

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

(defconst quillmark--file-re "\\.\\(?:asm\\|inc\\|z80\\|sm83\\)\\'"
  "The names of RGBDS source files.")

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

;;; Asking the engine

(defvar quillmark--missing-said nil
  "Whether the missing engine was reported already.")

(cl-defstruct (quillmark--session (:constructor quillmark--make-session))
  "A session kept with the engine, for one folder and the files it reads."
  connection
  (said nil :documentation "What the engine said it could not read, so far.")
  (versions (make-hash-table :test #'equal) :documentation "Each open document's version."))

(defvar quillmark--sessions (make-hash-table :test #'equal)
  "The sessions kept with the engine, by program, folder and files read.
A question then costs no start of the engine and no new reading of what
it read before.")

(defun quillmark--uri (file)
  "Return the file: URI of FILE."
  (let ((path (expand-file-name file)))
    (concat "file://" (if (string-prefix-p "/" path) "" "/")
            (url-hexify-string path url-path-allowed-chars))))

(defun quillmark--session (folder tags-file uses-file)
  "Return the session of FOLDER with TAGS-FILE and USES-FILE, started if need be."
  (let* ((key (list quillmark-server folder tags-file uses-file))
         (session (gethash key quillmark--sessions)))
    (if (and session (jsonrpc-running-p (quillmark--session-connection session)))
        session
      (let* ((session (quillmark--make-session))
             (default-directory folder)
             (process (make-process :name "quillmark-lsp" :command (list quillmark-server)
                                    :connection-type 'pipe :coding 'utf-8-emacs-unix :noquery t
                                    :stderr (get-buffer-create " *quillmark-lsp stderr*")))
             (connection
              (make-instance 'jsonrpc-process-connection :name "quillmark" :process process
                             :notification-dispatcher
                             (lambda (_connection method params)
                               (when (and (eq method 'window/logMessage) (<= (plist-get params :type) 2))
                                 (cl-pushnew (plist-get params :message) (quillmark--session-said session)
                                             :test #'equal))))))
        (setf (quillmark--session-connection session) connection)
        (jsonrpc-request connection :initialize
                         (list :processId (emacs-pid) :rootUri (quillmark--uri folder)
                               :workspaceFolders (vector (list :uri (quillmark--uri folder) :name "folder"))
                               :initializationOptions
                               (list :quillmark (append (list :tagsFile tags-file)
                                                        (and uses-file (list :usesFile uses-file))))
                               :capabilities (list :general (list :positionEncodings ["utf-8"]))))
        (jsonrpc-notify connection :initialized (make-hash-table))
        (puthash key session quillmark--sessions)))))

(defun quillmark--query (kind &optional position name address)
  "Ask the engine KIND about the name at POSITION, or about NAME.
POSITION is (LINE . COLUMN) in the current buffer, both from 1, the
column in bytes; the buffer's text is sent first, so that its unsaved
changes count.  KIND \"address\" asks about ADDRESS instead.  Return the
lines of the answer; nil without an engine, which is said once."
  (if (not (executable-find quillmark-server))
      (unless quillmark--missing-said
        (setq quillmark--missing-said t)
        (message "quillmark: %s was not found; set `quillmark-server' to its path" quillmark-server)
        nil)
    (let* ((tags (quillmark--tags-file))
           (session (quillmark--session (file-name-directory tags) (file-name-nondirectory tags)
                                        (and quillmark-uses-file (expand-file-name quillmark-uses-file))))
           (connection (quillmark--session-connection session))
           (uri (quillmark--uri (or buffer-file-name (expand-file-name "untitled.asm" default-directory))))
           (version (1+ (gethash uri (quillmark--session-versions session) 0)))
           (text (save-restriction (widen) (buffer-substring-no-properties (point-min) (point-max))))
           (params (append (list :kind kind :textDocument (list :uri uri)
                                 :position (list :line (1- (or (car position) 1)) :character (1- (or (cdr position) 1)))
                                 :relativeTo (expand-file-name (quillmark--process-directory)))
                           (and name (list :name name))
                           (and address (list :address address)))))
      (if (= version 1)
          (jsonrpc-notify connection :textDocument/didOpen
                          (list :textDocument (list :uri uri :languageId "rgbds" :version version :text text)))
        (jsonrpc-notify connection :textDocument/didChange
                        (list :textDocument (list :uri uri :version version) :contentChanges (vector (list :text text)))))
      (puthash uri version (quillmark--session-versions session))
      (append (jsonrpc-request connection :quillmark/query params) nil))))

(defun quillmark--position ()
  "Return point as the engine counts it: (LINE . BYTE-COLUMN), both from 1."
  (cons (line-number-at-pos)
        (1+ (length (encode-coding-string (buffer-substring-no-properties (line-beginning-position) (point))
                                          'utf-8-unix)))))

(defun quillmark--process-directory ()
  "Return the folder that the engine names places from.
A folder that no longer exists cannot name them."
  (if (file-directory-p default-directory) default-directory (expand-file-name "~/")))

(defun quillmark--places (lines)
  "Return xref items of LINES, the engine's FILE:LINE:COLUMN:TEXT answers."
  (let ((default-directory (quillmark--process-directory))
        items)
    (dolist (line lines)
      (when (string-match "\\`\\(\\(?:[A-Za-z]:\\)?[^:]*\\):\\([0-9]+\\):\\([0-9]+\\):\\(.*\\)\\'" line)
        (push (xref-make (match-string 4 line)
                         (xref-make-file-location (expand-file-name (match-string 1 line))
                                                  (string-to-number (match-string 2 line)) 0))
              items)))
    (nreverse items)))

;;; The backend

(cl-defmethod xref-backend-identifier-at-point ((_backend (eql quillmark)))
  "Return the whole RGBDS name at point, as it is written, or nil.
The name carries point as its `quillmark-position' property, so that
the engine reads it in its place: a local .loop under its scope."
  (let* ((position (quillmark--position))
         (name (car (quillmark--query "name" position))))
    (and name (propertize name 'quillmark-position position))))

(defun quillmark--ask (kind identifier)
  "Ask the engine KIND about IDENTIFIER, in its place or, typed, by itself."
  (let ((position (get-text-property 0 'quillmark-position identifier)))
    (quillmark--places (if position
                           (quillmark--query kind position)
                         (quillmark--query kind nil (substring-no-properties identifier))))))

(cl-defmethod xref-backend-definitions ((_backend (eql quillmark)) identifier)
  "Return the definitions of IDENTIFIER.
A local reference .name is Scope.name, else every other Scope.name."
  (quillmark--ask "definition" identifier))

(cl-defmethod xref-backend-references ((_backend (eql quillmark)) identifier)
  "Return the places where IDENTIFIER is used.
They are the uses that quillmark -u recorded, and beside them each
place where the name is written whole in code, which the assembler may
have folded away: a jump it resolved, a constant.  Each place shows its
line, each line once, by file and then line."
  (quillmark--ask "references" identifier))

(cl-defmethod xref-backend-identifier-completion-table ((_backend (eql quillmark)))
  "Return the names of the tags, for completion."
  (quillmark--query "names"))

;;; Addresses and calls

(defun quillmark--require-tags ()
  "Signal a user error unless the buffer is RGBDS source with a tags file."
  (unless (quillmark-xref-backend)
    (user-error "No tags file for this buffer, so quillmark has no answer")))

;;;###autoload
(defun quillmark-goto-address (address)
  "Jump to the label at ADDRESS, or the nearest one before it in its bank.
ADDRESS is written as a debugger writes it (3a:4123 or $3A:$4123), or
as a ROM offset (0x1037c2 or $1037c2); the symbol files that rgblink
wrote at the tags file's folder place the labels.  The label and its
distance are shown, and returned; \\[xref-pop-marker-stack] comes back."
  (interactive "sGo to address: ")
  (quillmark--require-tags)
  (let ((items (quillmark--places (quillmark--query "address" nil nil address))))
    (if (null items)
        (user-error "No label at %s" address)
      (xref-push-marker-stack)
      (let ((location (xref-item-location (car items))))
        (find-file (xref-file-location-file location))
        (goto-char (point-min))
        (forward-line (1- (xref-file-location-line location))))
      (message "%s" (xref-item-summary (car items)))
      (xref-item-summary (car items)))))

(defun quillmark--show (kind title)
  "List the engine's answer to KIND about the label at point, named TITLE."
  (quillmark--require-tags)
  (let ((items (quillmark--places (quillmark--query kind (quillmark--position)))))
    (if (null items)
        (user-error "No %s of %s" kind title)
      (let ((fetcher (lambda () items)))
        (if (fboundp 'xref-show-xrefs)
            (xref-show-xrefs fetcher nil)
          (with-no-warnings (xref--show-xrefs fetcher nil)))))))

;;;###autoload
(defun quillmark-callers ()
  "List the places that reference the label at point, each under its caller.
A caller is the global label whose body holds the place; a place in a
macro's body shows its file instead."
  (interactive)
  (quillmark--show "callers" "the label at point"))

;;;###autoload
(defun quillmark-callees ()
  "List the labels in ROM that the body of the label at point references.
Its body runs from its line to the next global label in its file."
  (interactive)
  (quillmark--show "callees" "the label at point"))

;;; Build output

;; RGBDS's own messages in `compile' and `next-error', at the innermost
;; place of each (a macro's place is in the file that defines it, the
;; text before its first "::"), in the forms of RGBDS 0.6 to 1.0:
;; "error: OUTER(n) -> INNER(n):" with the message below, or rgblink's
;; "error: PLACE: message" on one line, before 1.0; from 1.0 the message
;; first, then "    at INNER(n)".  Paths hold no quote: a message's quoted
;; name with a number in parentheses is no place.

(defvar compilation-error-regexp-alist)
(defvar compilation-error-regexp-alist-alist)

(defconst quillmark--rgbds-place
  "\\([^\n\"]+?\\)\\(?:::[^\n(]*\\)?(\\([0-9]+\\))"
  "A frame of RGBDS's, FILE(N) or FILE::MACRO(N): the file and the line.")

(defun quillmark--add-compilation-regexps ()
  "Let `compilation-mode' read rgbasm's, rgblink's and rgbfix's messages."
  (dolist (entry
           `((rgbds
              ,(concat "^\\(?:error\\|FATAL\\|\\(warning\\)\\): \\(?:.* -> \\)?"
                       quillmark--rgbds-place ":\\(?: \\|$\\)")
              2 3 nil (1 . nil))
             (rgbds-trace
              ,(concat "^\\(?:error\\|FATAL\\|\\(warning\\)\\): [^\n]*\n    at "
                       quillmark--rgbds-place)
              2 3 nil (1 . nil))))
    (setf (alist-get (car entry) compilation-error-regexp-alist-alist) (cdr entry))
    (add-to-list 'compilation-error-regexp-alist (car entry))))

(with-eval-after-load 'compile
  (quillmark--add-compilation-regexps))

(provide 'quillmark)
;;; quillmark.el ends here
