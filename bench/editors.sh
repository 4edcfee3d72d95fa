#!/usr/bin/env bash
# Find References in Vim (:QuillmarkUses) and Emacs (M-?'s backend), and
# Vim's Ctrl-] on a .local, on a project of a large disassembly's size: the
# tags and uses files of lspbench (75,000 and 100,000 lines) and its 3,000
# sources of 8.4 MB. Both ask quillmark-lsp, one question at a time.
#
#   bench/editors.sh
#
# The project is written once into build-bench/data/editors. For each
# editor it prints the time of the first request (the tags and uses files
# read, the sources searched) and of a second one, on a global name and
# on a .loop under its scope.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --tool
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUILLMARK_TESTS=OFF -DQUILLMARK_BENCH=ON >/dev/null
cmake --build build-bench -j "$(nproc)" --target lspbench quillmark-lsp >/dev/null
server=$PWD/build-bench/quillmark-lsp
dir=$PWD/build-bench/data/editors
[ -f "$dir/src/file_2999.asm" ] || build-bench/bench/lspbench --write "$dir"
# src/file_005.asm: Func_00751: at line 1, its .loop at 2, and a call of
# Func_00752 at line 3.
file=$dir/src/file_005.asm

if command -v emacs >/dev/null; then
    emacs -Q --batch -L editors/emacs --eval "
(progn
  (require 'quillmark)
  (setq quillmark-server \"$server\")
  (find-file \"$file\")
  (asm-mode)
  (dolist (run '((\"Func_00752\" 3) (\"Func_00752\" 3) (\".loop\" 2) (\".loop\" 2)))
    (goto-char (point-min))
    (forward-line (1- (cadr run)))
    (search-forward (car run))
    (let* ((start (current-time))
           (found (xref-backend-references 'quillmark (xref-backend-identifier-at-point 'quillmark))))
      (princ (format \"emacs: references of %s: %.1f ms, %d places\n\" (car run)
                     (* 1000 (float-time (time-since start))) (length found))))))"
fi
if command -v vim >/dev/null; then
    out=$(mktemp)
    script=$(mktemp)
    cat > "$script" <<VIM
runtime plugin/quillmark.vim
let g:quillmark_server = '$server'
set tags=$dir/tags
edit $file
call quillmark#Attach()
for s:run in ['first', 'second']
  call cursor(7, 1)
  call search('\\V.loop', 'c', 7)
  let s:t = reltime()
  execute "normal \\<C-]>"
  let s:ms = 1000 * reltimefloat(reltime(s:t))
  call writefile([printf('vim: Ctrl-] on .loop (%s): %.1f ms, at %s:%d', s:run, s:ms, expand('%:t'), line('.'))], '$out', 'a')
  execute "normal \\<C-T>"
endfor
for [s:line, s:name] in [[3, 'Func_00752'], [2, '.loop']]
  for s:run in ['first', 'second']
    call cursor(s:line, 1)
    call search('\\V' . s:name, 'c', s:line)
    let s:t = reltime()
    QuillmarkUses
    let s:ms = 1000 * reltimefloat(reltime(s:t))
    cclose
    call writefile([printf('vim: references of %s (%s): %.1f ms, %d places', s:name, s:run, s:ms, len(getqflist()))], '$out', 'a')
  endfor
endfor
qa!
VIM
    vim -Nu NONE -i NONE -es --cmd "set rtp^=$PWD/editors/vim" -S "$script" || true
    cat "$out"
    rm -f "$out" "$script"
fi
