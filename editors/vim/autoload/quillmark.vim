" The functions behind plugin/quillmark.vim, loaded on first use.

" Characters of an RGBDS symbol name: a scope and a local part are joined
" by '.', and names may hold '#' and '@'.
let s:name_char = '[A-Za-z0-9_#@.]'
" A line that defines a global label, Name: or Name::, which opens the
" scope that later .local names belong to. Name.local: opens none.
let s:global_label = '^\s*\zs[A-Za-z_][A-Za-z0-9_#@]*\ze::\?'

" The buffer-local keys of an RGBDS source buffer.
function! quillmark#Attach() abort
  if get(g:, 'quillmark_no_mappings', 0) || get(b:, 'quillmark_attached', 0)
    return
  endif
  let b:quillmark_attached = 1
  nmap <buffer> <C-]> <Plug>(quillmark-tag)
  nmap <buffer> g] <Plug>(quillmark-tselect)
  nmap <buffer> g<C-]> <Plug>(quillmark-tjump)
  nmap <buffer> <C-W>] <Plug>(quillmark-stag)
  nmap <buffer> <C-W><C-]> <Plug>(quillmark-stag)
  nmap <buffer> <C-LeftMouse> <LeftMouse><Plug>(quillmark-tag)
  nmap <buffer> g<LeftMouse> <LeftMouse><Plug>(quillmark-tag)
endfunction

" The symbol under the cursor, whole, or '' when the cursor is on none.
function! quillmark#NameUnderCursor() abort
  let line = getline('.')
  let col = col('.') - 1
  if line[col] !~# s:name_char
    return ''
  endif
  let start = col
  while start > 0 && line[start - 1] =~# s:name_char
    let start -= 1
  endwhile
  let end = col
  while end + 1 < len(line) && line[end + 1] =~# s:name_char
    let end += 1
  endwhile
  return line[start : end]
endfunction

" The global label in force at line lnum: the nearest one defined at or
" above it, or '' when there is none.
function! quillmark#ScopeAt(lnum) abort
  for lnum in range(a:lnum, 1, -1)
    let name = matchstr(getline(lnum), s:global_label)
    if name !=# ''
      return name
    endif
  endfor
  return ''
endfunction

function! s:HasTag(name) abort
  return !empty(taglist('^' . escape(a:name, '\.^$*~[]') . '$'))
endfunction

" The same jump as Vim's own key for cmd, on the keyword under the cursor.
function! s:Builtin(cmd) abort
  let keys = {'tag': "\<C-]>", 'tselect': 'g]', 'tjump': "g\<C-]>", 'stag': "\<C-W>]"}
  execute 'normal! ' . keys[a:cmd]
endfunction

" Runs the tag command cmd (tag, tselect, tjump or stag) on the name.
function! s:Run(cmd, name) abort
  " Only a backslash and a bar would change what the argument means.
  execute a:cmd . ' ' . escape(a:name, '\|')
endfunction

" Resolves the symbol under the cursor and jumps to it with cmd, through
" Vim's own tag commands, so the tag stack and CTRL-T work as usual.
function! quillmark#Jump(cmd) abort
  let name = quillmark#NameUnderCursor()
  try
    if name =~# '^\.[A-Za-z0-9_#@]\+$'
      " A local reference: Scope.name, else every Scope.name there is.
      let scope = quillmark#ScopeAt(line('.'))
      let full = scope . name
      if scope !=# '' && s:HasTag(full)
        call s:Run(a:cmd, full)
      elseif !empty(taglist(escape(name, '.') . '$'))
        let cmd = a:cmd ==# 'stag' ? 'stselect' : 'tselect'
        execute cmd . ' /' . escape(name, '.\|/') . '$'
      else
        " Vim's own message for the name that was looked for.
        call s:Run(a:cmd, scope !=# '' ? full : name)
      endif
    elseif name !=# '' && s:HasTag(name)
      call s:Run(a:cmd, name)
    else
      call s:Builtin(a:cmd)
    endif
  catch /^Vim\%((\a\+)\)\=:E/
    " Shown as Vim shows its own errors, without this function's name.
    echohl ErrorMsg
    echomsg substitute(v:exception, '^Vim\%((\a\+)\)\=:', '', '')
    echohl None
    let v:errmsg = substitute(v:exception, '^Vim\%((\a\+)\)\=:', '', '')
  endtry
endfunction
