" Vim's ALE (Debian's vim-ale) as a client of quillmark-lsp: at each case
" of definition_cases.tsv, :ALEGoToDefinition must land on the place (or
" stay where it is when there is none); at each of uses_cases.tsv,
" :ALEFindReferences -quickfix must fill the quickfix list with the places;
" and in the rename project, :ALESymbolSearch at each address of
" address_cases.tsv must list the label first, and at each case of
" rename_cases.tsv, :ALERename must edit the lines listed, or none where
" the server refuses. Writes "ok
" WHAT" or "FAIL WHAT: why" lines to $RESULTS.
set nocompatible
" A file whose lines end in a lone CR is read as such, as the assembler reads it.
set fileformats=unix,dos,mac
let &runtimepath = $ALE_DIR . ',' . &runtimepath
filetype plugin on
autocmd BufRead,BufNewFile *.inc set filetype=asm
let g:ale_linters_explicit = 1
" The rename project is a workspace of its own.
function! QuillmarkRoot(buffer) abort
  let file = fnamemodify(bufname(a:buffer), ':p')
  return stridx(file, $QUILLMARK_RENAME . '/') == 0 ? $QUILLMARK_RENAME : $QUILLMARK_WORK
endfunction
let g:ale_lint_on_enter = 0
let g:ale_lint_on_text_changed = 'never'
runtime plugin/ale.vim
call ale#linter#Define('asm', {
      \ 'name': 'quillmark',
      \ 'lsp': 'stdio',
      \ 'executable': $QUILLMARK_LSP,
      \ 'command': '%e',
      \ 'project_root': function('QuillmarkRoot'),
      \ })
let g:ale_linters = {'asm': ['quillmark']}

let s:results = []
function! s:Check(what, ok, why) abort
  call add(s:results, (a:ok ? 'ok ' : 'FAIL ') . a:what . (a:ok ? '' : ': ' . a:why))
endfunction

function! s:Rows(name) abort
  return map(filter(readfile($CASES_DIR . '/' . a:name), {_, l -> l !~# '^#' && l !=# ''}),
        \ {_, l -> split(l, "\t", 1)})
endfunction

" Opens file with the cursor on the first character of text in line.
function! s:Place(file, lnum, text) abort
  execute 'silent edit ' . fnameescape(a:file)
  let col = stridx(getline(a:lnum), a:text)
  if col < 0
    throw 'no "' . a:text . '" in ' . a:file . ':' . a:lnum
  endif
  call cursor(a:lnum, col + 1)
endfunction

function! s:Where() abort
  return fnamemodify(bufname('%'), ':.') . ':' . line('.')
endfunction

" Waits up to three seconds for cond (an expression) to hold.
function! s:Wait(cond) abort
  for i in range(150)
    if eval(a:cond)
      return
    endif
    sleep 20m
  endfor
endfunction

cd $QUILLMARK_WORK
for [s:what, s:file, s:lnum, s:text, s:want] in s:Rows('definition_cases.tsv')
  call s:Place(s:file, str2nr(s:lnum), s:text)
  let s:from = s:Where()
  ALEGoToDefinition
  if s:want ==# '' || s:want =~# ' '
    " No place, or several (ALE asks which): the cursor stays.
    sleep 300m
    call s:Check('definition: ' . s:what, s:Where() ==# s:from, 'moved to ' . s:Where())
  else
    call s:Wait('s:Where() !=# s:from')
    call s:Check('definition: ' . s:what, s:Where() ==# s:want, 'reached ' . s:Where())
  endif
endfor

for [s:what, s:file, s:lnum, s:text, s:want] in s:Rows('uses_cases.tsv')
  call s:Place(s:file, str2nr(s:lnum), s:text)
  call setqflist([], 'f')
  ALEFindReferences -quickfix
  if s:want ==# ''
    sleep 300m
  else
    call s:Wait('!empty(getqflist())')
  endif
  let s:got = join(map(getqflist(), {_, e -> fnamemodify(bufname(e.bufnr), ':.') . ':' . e.lnum}))
  call s:Check('references: ' . s:what, s:got ==# s:want, 'listed "' . s:got . '"')
endfor

" The lines of every loaded buffer that differ from its file, as file:line,
" by file and line.
function! s:EditedLines() abort
  let lines = []
  for buf in getbufinfo({'bufloaded': 1})
    if buf.name ==# '' || !filereadable(buf.name)
      continue
    endif
    let disk = readfile(buf.name)
    let now = getbufline(buf.bufnr, 1, '$')
    for i in range(max([len(disk), len(now)]))
      if get(disk, i, v:null) isnot# get(now, i, v:null) && get(disk, i, '') !=# get(now, i, '')
        call add(lines, [fnamemodify(buf.name, ':.'), i + 1])
      endif
    endfor
  endfor
  call sort(lines, {a, b -> a[0] ==# b[0] ? a[1] - b[1] : a[0] <# b[0] ? -1 : 1})
  return join(map(lines, {_, l -> l[0] . ':' . l[1]}))
endfunction

" :ALERename asks for the new name: the user types the case's.
runtime autoload/ale/util.vim
function! ale#util#Input(message, value, ...) abort
  return s:new
endfunction

silent! %bwipeout!
cd $QUILLMARK_RENAME
set hidden

" Addresses: :ALESymbolSearch at each address of address_cases.tsv shows
" the label first in its list, as file:line:column and the engine's name.
function! s:Preview() abort
  for win in range(1, winnr('$'))
    if getwinvar(win, '&previewwindow')
      return getbufline(winbufnr(win), 1, '$')
    endif
  endfor
  return []
endfunction
for s:row in s:Rows('address_cases.tsv')
  if s:row[0] !=# 'symbol'
    continue
  endif
  call s:Place('main.asm', 1, 'INCLUDE')
  pclose
  messages clear
  execute 'ALESymbolSearch -relative ' . s:row[1]
  if s:row[2] ==# '-'
    call s:Wait('execute("messages") =~# "No symbols found"')
    call s:Check('symbol search: ' . s:row[1], empty(s:Preview()) && execute('messages') =~# 'No symbols found',
          \ string(s:Preview()) . ' ' . execute('messages'))
  else
    call s:Wait('!empty(s:Preview())')
    let s:want = s:row[3] . ':1 ' . s:row[2]
    call s:Check('symbol search: ' . s:row[1], get(s:Preview(), 0, '') ==# s:want,
          \ 'listed ' . string(s:Preview()) . ', want "' . s:want . '"')
  endif
  pclose
endfor
silent! %bwipeout!

for [s:what, s:file, s:lnum, s:text, s:name, s:new, s:by, s:want] in s:Rows('rename_cases.tsv')
  call s:Place(s:file, str2nr(s:lnum), s:text)
  messages clear
  ALERename
  if s:by ==# ''
    call s:Wait('s:EditedLines() !=# ""')
    call s:Check('rename: ' . s:what, s:EditedLines() ==# s:want, 'edited "' . s:EditedLines() . '"')
  else
    " ALE says that no edit came, and edits nothing.
    call s:Wait('execute("messages") =~# "No rename result"')
    call s:Check('rename: ' . s:what, s:EditedLines() ==# '' && execute('messages') =~# 'No rename result',
          \ 'edited "' . s:EditedLines() . '", said "' . execute('messages') . '"')
  endif
  silent! %bwipeout!
endfor

call writefile(s:results, $RESULTS)
qa!
