" Presses the plugin's keys at a table of cursor positions in the example
" sources and tests/editors/refs.asm, over the tags file of the example
" objects and of the macros fixture (written with -m: names that macros
" made lead to the macro call), and checks where each lands and that
" CTRL-T comes back.
" Writes one line per check to $RESULTS: "ok WHAT" or "FAIL WHAT: why".
set nomore
let s:results = []

function! s:Check(what, ok, why) abort
  call add(s:results, (a:ok ? 'ok ' : 'FAIL ') . a:what . (a:ok ? '' : ': ' . a:why))
endfunction

" Opens file and puts the cursor on the first character of text in line.
function! s:Place(file, lnum, text) abort
  execute 'silent edit ' . fnameescape(a:file)
  call cursor(a:lnum, 1)
  let col = stridx(getline(a:lnum), a:text)
  if col < 0
    throw 'no "' . a:text . '" in ' . a:file . ':' . a:lnum
  endif
  call cursor(a:lnum, col + 1)
endfunction

" Presses keys (mappings apply); returns the messages they gave.
function! s:Press(keys) abort
  let v:errmsg = ''
  redir => out
  silent! execute 'normal ' . a:keys
  redir END
  return out . v:errmsg
endfunction

function! s:Where() abort
  return bufname('%') . ':' . line('.')
endfunction

" [what, file, line, text under the cursor, expected file:line]
let s:jumps = [
      \ ['local reference in its scope', 'rom_labels.asm', 13, '.loop', 'rom_labels.asm:11'],
      \ ['local reference after a new global label', 'rom_labels.asm', 25, '.helper', 'rom_labels.asm:27'],
      \ ['plain global', 'rom_labels.asm', 6, 'Main', 'rom_labels.asm:9'],
      \ ['written-out Scope.local', 'refs.asm', 5, 'explicit', 'rom_labels.asm:14'],
      \ ['name with #', 'refs.asm', 6, '#2', 'rom_labels.asm:18'],
      \ ['name with @', 'refs.asm', 7, 'HL', 'rom_labels.asm:20'],
      \ ['whole form has no tag, its keyword has', 'refs.asm', 11, 'Main', 'rom_labels.asm:9'],
      \ ['Scope.local: does not open a scope', 'refs.asm', 14, '.loop', 'rom_labels.asm:11'],
      \ ['Scope.local: does not open a scope, under its own scope', 'refs.asm', 22, '.ret', 'big.asm:14'],
      \ ['constant from an included file', 'include_main.asm', 9, 'rLCDC', 'include/hw.inc:2'],
      \ ['field of a struct a macro laid out', 'refs.asm', 18, 'wTempMonDVs', 'macros.asm:27'],
      \ ['constant a macro defined', 'refs.asm', 19, 'RATTATA', 'consts.inc:3'],
      \ ]

" And every case of definition_cases.tsv that has a place: on a name
" without a tag the plugin uses Vim's own keyword lookup instead.
for s:case in readfile($CASES_DIR . '/definition_cases.tsv')
  let s:fields = split(s:case, "\t", 1)
  if s:case !~# '^#' && len(s:fields) == 5 && s:fields[4] =~# '^\S\+$'
    call add(s:jumps, [s:fields[0], s:fields[1], str2nr(s:fields[2]), s:fields[3], s:fields[4]])
  endif
endfor

for [s:what, s:file, s:lnum, s:text, s:want] in s:jumps
  for [s:key, s:keys] in [['CTRL-]', "\<C-]>"], ['g CTRL-]', "g\<C-]>"]]
    let s:name = s:what . ' (' . s:key . ')'
    call s:Place(s:file, s:lnum, s:text)
    let s:msg = s:Press(s:keys)
    call s:Check(s:name, s:Where() ==# s:want, 'reached ' . s:Where() . ' ' . s:msg)
    call s:Press("\<C-T>")
    call s:Check(s:name . ' then CTRL-T', s:Where() ==# s:file . ':' . s:lnum, 'back at ' . s:Where())
  endfor
  " CTRL-W ] opens the tag in a new window above.
  call s:Place(s:file, s:lnum, s:text)
  let s:msg = s:Press("\<C-W>]")
  call s:Check(s:what . ' (CTRL-W ])', winnr('$') == 2 && s:Where() ==# s:want,
        \ winnr('$') . ' windows, at ' . s:Where() . ' ' . s:msg)
  only
  " g] lists the matches (the prompt is cancelled: input is at its end).
  call s:Place(s:file, s:lnum, s:text)
  let s:msg = s:Press('g]')
  call s:Check(s:what . ' (g])', s:msg =~# escape(split(s:want, ':')[0], '.') && s:Where() ==# s:file . ':' . s:lnum,
        \ 'listed: ' . s:msg)
endfor

" A local reference whose scope has no such label, while another has one:
" every tag that ends in the local name is listed.
call s:Place('refs.asm', 9, '.helper')
let s:msg = s:Press("\<C-]>")
call s:Check('local reference missing from its scope is listed',
      \ s:msg =~# 'FarFunc\.helper' && s:Where() ==# 'refs.asm:9', 'listed: ' . s:msg)

" No tag in any scope: Vim's own message for the scoped name (Neovim
" spells it "tag not found").
call s:Place('refs.asm', 10, '.nowhere')
let s:msg = s:Press("\<C-]>")
call s:Check('local reference with no tag anywhere', s:msg =~? 'E426: Tag not found: Refs\.nowhere', s:msg)

" No tag, whole or as a keyword: Vim's own message.
call s:Place('refs.asm', 8, 'NoSuchLabel')
let s:msg = s:Press("\<C-]>")
call s:Check('name with no tag', s:msg =~? 'E426: Tag not found: NoSuchLabel' && s:Where() ==# 'refs.asm:8', s:msg)

" The buffer as it is, not as saved: a label typed above .loop opens its
" scope, then undone, the saved one again ('hidden', so that the jump may
" leave the changed buffer).
set hidden
call s:Place('rom_labels.asm', 13, '.loop')
call append(12, 'ScopeWait:')
call cursor(14, stridx(getline(14), '.loop') + 1)
let s:msg = s:Press("\<C-]>")
call s:Check('an unsaved label opens its scope', s:Where() ==# 'scope.asm:5', 'reached ' . s:Where() . ' ' . s:msg)
call s:Press("\<C-T>")
silent undo
call cursor(13, stridx(getline(13), '.loop') + 1)
let s:msg = s:Press("\<C-]>")
call s:Check('undone, the saved scope again', s:Where() ==# 'rom_labels.asm:11', 'reached ' . s:Where() . ' ' . s:msg)
call s:Press("\<C-T>")
set nomodified nohidden

" Ctrl-click is mapped in assembly buffers.
call s:Place('refs.asm', 6, 'Copy')
call s:Check('Ctrl-click is mapped', maparg('<C-LeftMouse>', 'n') =~# 'quillmark', maparg('<C-LeftMouse>', 'n'))

" Any other buffer is left alone: no mapping, and Vim's own keyword lookup.
call s:Place('notes.txt', 1, '.loop')
call s:Check('other buffers have no mapping', maparg('<C-]>', 'n') ==# '', maparg('<C-]>', 'n'))
call cursor(1, stridx(getline(1), '.loop') + 2)
let s:msg = s:Press("\<C-]>")
call s:Check('other buffers look up the keyword', s:msg =~? 'E426: Tag not found: loop' && s:Where() ==# 'notes.txt:1', s:msg)

" Where names are used: :QuillmarkUses and <Plug>(quillmark-uses) at each
" case of uses_cases.tsv (the recorded uses and the text's places),
" the quickfix list read back as file:line.
function! s:Listed() abort
  return join(map(getqflist(), {_, e -> bufname(e.bufnr) . ':' . e.lnum}), ' ')
endfunction

nmap gR <Plug>(quillmark-uses)
for s:case in readfile($CASES_DIR . '/uses_cases.tsv')
  if s:case =~# '^#'
    continue
  endif
  let [s:what, s:file, s:lnum, s:text, s:want] = split(s:case, "\t", 1)
  for [s:how, s:keys] in [[':QuillmarkUses', ":QuillmarkUses\<CR>"], ['<Plug>(quillmark-uses)', 'gR']]
    call s:Place(s:file, str2nr(s:lnum), s:text)
    call setqflist([], 'f')
    let s:msg = s:Press(s:keys)
    cclose
    call s:Check('uses: ' . s:what . ' (' . s:how . ')', s:Listed() ==# s:want && s:Where() ==# s:file . ':' . s:lnum,
          \ 'listed "' . s:Listed() . '" at ' . s:Where() . ' ' . s:msg)
  endfor
endfor

" A name given to the command, and the text of each use's line.
call s:Place('refs.asm', 8, 'NoSuchLabel')
QuillmarkUses FarTarget
cclose
let s:texts = map(getqflist(), {_, e -> e.text})
call s:Check('uses: a name given, with the text of each line',
      \ s:Listed() ==# 'imports.asm:6 imports.asm:8 imports.asm:14' && get(s:texts, 1, '') ==# '    call FarTarget'
      \ && getqflist({'title': 1}).title ==# 'Uses of FarTarget', s:Listed() . ' ' . string(s:texts))

" No uses file: the places in the text alone, no error; a name written
" nowhere: an empty list and a message.
let s:far = 'uses.asm:10 uses.asm:13 uses.asm:17 uses.asm:35 uses.asm:36 uses.asm:42'
let g:quillmark_uses_file = 'no/such/uses'
call s:Place('uses.asm', 29, 'Far')
let s:msg = s:Press(":QuillmarkUses\<CR>")
cclose
call s:Check('uses: no uses file, the text alone', s:Listed() ==# s:far && s:msg !~# '\<E\d\+:', s:Listed() . ' ' . s:msg)
call s:Place('scope.asm', 31, 'ScopeInComment')
let s:msg = s:Press(":QuillmarkUses\<CR>")
call s:Check('uses: nothing found gives an empty list, and the engine says why',
      \ empty(getqflist()) && s:msg =~# 'no uses of ScopeInComment (No uses file at ' && s:msg !~# '\<E\d\+:', s:msg)
" The setting names another uses file, relative to the current directory.
call writefile(["Far\tuses.asm\t3;\"\tr"], 'other-uses')
let g:quillmark_uses_file = 'other-uses'
call s:Place('uses.asm', 29, 'Far')
let s:msg = s:Press(":QuillmarkUses\<CR>")
cclose
call s:Check('uses: g:quillmark_uses_file', s:Listed() ==# 'uses.asm:3 ' . s:far, s:Listed() . ' ' . s:msg)
unlet g:quillmark_uses_file

" Addresses and calls, in the rename project with its symbol files: each
" address of address_cases.tsv through :QuillmarkAddress (and CTRL-O
" back), each question of call_cases.tsv through :QuillmarkCallers and
" :QuillmarkCallees, the quickfix list read back as file:line.
let s:home = getcwd()
silent! %bwipe!
execute 'cd ' . fnameescape($QUILLMARK_RENAME)
for s:case in readfile($CASES_DIR . '/address_cases.tsv')
  let s:f = split(s:case, "\t", 1)
  if s:case =~# '^#' || s:f[0] !=# 'symbol'
    continue
  endif
  call s:Place('main.asm', 1, 'INCLUDE')
  let s:msg = s:Press(':QuillmarkAddress ' . s:f[1] . "\<CR>")
  if s:f[2] ==# '-'
    call s:Check('address ' . s:f[1] . ': no label', s:Where() ==# 'main.asm:1' && s:msg =~# 'no label at ',
          \ 'at ' . s:Where() . ' ' . s:msg)
    continue
  endif
  call s:Check('address ' . s:f[1], s:Where() ==# s:f[3] && stridx(s:msg, s:f[2]) >= 0,
        \ 'reached ' . s:Where() . ' ' . s:msg)
  call s:Press("\<C-O>")
  call s:Check('address ' . s:f[1] . ' then CTRL-O', s:Where() ==# 'main.asm:1', 'back at ' . s:Where())
endfor

let s:asked = []
let s:places = {}
for s:case in readfile($CASES_DIR . '/call_cases.tsv')
  if s:case =~# '^#'
    continue
  endif
  let [s:dir, s:at, s:name, s:where, s:ranges] = split(s:case, "\t", 1)
  let s:key = s:dir . ' ' . s:at
  if !has_key(s:places, s:key)
    call add(s:asked, s:key)
    let s:places[s:key] = []
  endif
  if s:name ==# '-'
    continue
  elseif s:dir ==# 'out'
    call add(s:places[s:key], s:where)
  else
    " Each place is in the caller's file.
    for s:range in split(s:ranges, ' ')
      call add(s:places[s:key], split(s:where, ':')[0] . ':' . split(s:range, ':')[0])
    endfor
  endif
endfor
for s:key in s:asked
  let [s:dir, s:at] = split(s:key, ' ')
  let [s:file, s:lnum, s:col] = split(s:at, ':')
  execute 'silent edit ' . fnameescape(s:file)
  call cursor(str2nr(s:lnum), str2nr(s:col))
  call setqflist([], 'f')
  let s:msg = s:Press(s:dir ==# 'in' ? ":QuillmarkCallers\<CR>" : ":QuillmarkCallees\<CR>")
  cclose
  let s:want = join(s:places[s:key], ' ')
  call s:Check((s:dir ==# 'in' ? 'callers of ' : 'callees of ') . s:at,
        \ s:Listed() ==# s:want && s:Where() ==# s:file . ':' . s:lnum && (s:want !=# '' || s:msg =~# 'quillmark: no c'),
        \ 'listed "' . s:Listed() . '" at ' . s:Where() . ' ' . s:msg)
endfor
" A caller's place comes with its caller's name.
call s:Place('engine/battle.asm', 1, 'StartBattle')
QuillmarkCallers
cclose
call s:Check('callers: each with its caller', get(getqflist(), 0, {'text': ''}).text ==# "UpdatePlayer: \tfarcall StartBattle"
      \ && getqflist({'title': 1}).title ==# 'Callers of StartBattle', string(getqflist()))
silent! %bwipe!
execute 'cd ' . fnameescape(s:home)

" Without the engine: one message that names the setting, and the tag
" keys are Vim's own, on the keyword.
let g:quillmark_server = 'no-such-quillmark-lsp'
call s:Place('rom_labels.asm', 6, 'Main')
let s:msg = s:Press("\<C-]>")
call s:Check('no engine: said once, with its setting', s:msg =~# 'g:quillmark_server' && s:Where() ==# 'rom_labels.asm:9',
      \ s:msg . ' at ' . s:Where())
call s:Place('rom_labels.asm', 6, 'Main')
let s:msg = s:Press("\<C-]>")
call s:Check('no engine: the keyword jump, without a second message', s:msg !~# 'g:quillmark_server'
      \ && s:Where() ==# 'rom_labels.asm:9', s:msg . ' at ' . s:Where())
unlet g:quillmark_server

" The help is found through the runtime path.
try
  help quillmark
  call s:Check(':help quillmark', expand('%:t') ==# 'quillmark.txt', 'opened ' . expand('%:t'))
  close
  help :QuillmarkUses
  call s:Check(':help :QuillmarkUses', getline('.') =~# 'QuillmarkUses', getline('.'))
  close
  help :QuillmarkAddress
  call s:Check(':help :QuillmarkAddress', getline('.') =~# 'QuillmarkAddress', getline('.'))
  close
catch
  call s:Check(':help quillmark', 0, v:exception)
endtry

call writefile(s:results, $RESULTS)
qall!
