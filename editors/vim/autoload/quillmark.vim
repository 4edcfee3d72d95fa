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

" The first word of a line's code after its label.
let s:word = '^\s*\%([A-Za-z0-9_.#@$]\+:\+[ \t:]*\)\=\zs[A-Za-z0-9_.#@$]*'

" [code, in_comment] of a line: its comments blanked, from ; to the end and
" block comments (in_comment: the line begins, or ends, inside one), and
" the insides of its strings, their quotes kept.
function! s:Code(line, in_comment) abort
  " Most lines hold no string and no block comment.
  if !a:in_comment && a:line !~# '["/]'
    let semi = stridx(a:line, ';')
    return [semi < 0 ? a:line : strpart(a:line, 0, semi), 0]
  endif
  let [out, i, n, in_comment, in_string] = ['', 0, len(a:line), a:in_comment, 0]
  while i < n
    let c = a:line[i]
    if in_comment
      if c ==# '*' && a:line[i + 1] ==# '/'
        let [in_comment, out, i] = [0, out . ' ', i + 1]
      endif
      let out .= ' '
    elseif in_string
      if c ==# '"'
        let [in_string, out] = [0, out . c]
      else
        let out .= ' '
        if c ==# '\' && i + 1 < n
          let [i, out] = [i + 1, out . ' ']
        endif
      endif
    elseif c ==# '"'
      let [in_string, out] = [1, out . c]
    elseif c ==# ';'
      break
    elseif c ==# '/' && a:line[i + 1] ==# '*'
      let [in_comment, out, i] = [1, out . '  ', i + 1]
    else
      let out .= c
    endif
    let i += 1
  endwhile
  return [out, in_comment]
endfunction

" The global labels (kind f or v) of each tags file's lines for one file,
" with the time and size the tags file was read at.
let s:labels_cache = {}

" The tags files' lines of the labels (kind f or v) of the file at path,
" each split into its fields, read again when a tags file changes: picked
" by grep where there is one (a large tags file is read much faster so),
" else from all its labels, read once and kept by file.
function! s:FileLabels(path) abort
  let found = []
  for tags in tagfiles()
    let full = fnamemodify(tags, ':p')
    let dir = fnamemodify(full, ':h') . '/'
    let stamp = [getftime(full), getfsize(full)]
    let known = get(s:labels_cache, full, {})
    if get(known, 'stamp', []) != stamp
      let known = {'stamp': stamp, 'files': {}, 'all': 0}
      let s:labels_cache[full] = known
    endif
    if !has_key(known.files, a:path) && !known.all
      if executable('grep')
        let names = [a:path] + (stridx(a:path, dir) == 0 ? [a:path[len(dir):]] : [])
        let lines = systemlist('grep -F ' . join(map(names, {_, n -> '-e ' . shellescape("\t" . n . "\t")}))
              \ . ' -- ' . shellescape(full))
        let known.files[a:path] = map(filter(lines, {_, l -> l =~# '^[^\t]\+\t[^\t]\+\t\d\+;"\t[fv]\%(\t\|$\)'}),
              \ {_, l -> split(l, "\t")})
      else
        let known.all = 1
        for line in filter(readfile(full), {_, l -> l =~# '^[^\t]\+\t[^\t]\+\t\d\+;"\t[fv]\%(\t\|$\)'})
          let fields = split(line, "\t")
          let name = fields[1] =~# '^/' ? fields[1] : dir . fields[1]
          let known.files[name] = add(get(known.files, name, []), fields)
        endfor
      endif
    endif
    call extend(found, get(known.files, a:path, []))
  endfor
  return found
endfunction

" The labels that the tags place on the macro calls of lines, the text of
" the file at path, by line: a line whose first word is a tag's name (the
" assembler records macros too), and whose own label is another, made
" that label.
function! s:MadeLabels(path, lines) abort
  let made = {}
  for fields in s:FileLabels(a:path)
    if fields[0] =~# '\.'
      continue
    endif
    let lnum = str2nr(fields[2])
    let code = s:Code(get(a:lines, lnum - 1, ''), 0)[0]
    let word = matchstr(code, s:word)
    if word !=# '' && matchstr(code, s:global_label) !=# fields[0] && s:IsName(word)
      let made[lnum] = fields[0]
    endif
  endfor
  return made
endfunction

" The scope of the local labels above the first global label of the file
" at path: the one that the tags give all its local labels, or ''.
function! s:FirstScope(path) abort
  let scopes = {}
  for fields in s:FileLabels(a:path)
    if fields[0] =~# '^[^.]\+\.'
      let scopes[matchstr(fields[0], '^[^.]\+')] = 1
    endif
  endfor
  return len(scopes) == 1 ? keys(scopes)[0] : ''
endfunction

" A reader of a text one line after another, for the scope in force on
" each line.
function! s:Reader() abort
  return {'scope': '', 'before_load': '', 'in_macro': 0, 'in_load': 0, 'in_comment': 0, 'in_body': 0}
endfunction

" Reads line lnum (its text) with reader r: [its code, the scope in force
" on it], the scope '' for none and inside a macro's body (then r.in_body).
function! s:ReadLine(r, text, lnum, made) abort
  let [code, a:r.in_comment] = s:Code(a:text, a:r.in_comment)
  let keyword = toupper(matchstr(code, s:word))
  let a:r.in_body = a:r.in_macro
  if a:r.in_body
    let a:r.in_macro = keyword !=# 'ENDM'
    return [code, '']
  elseif keyword ==# 'MACRO'
    let a:r.in_macro = 1
    return [code, a:r.scope]
  endif
  let label = matchstr(code, s:global_label)
  if label !=# ''
    let a:r.scope = label
  endif
  let a:r.scope = get(a:made, a:lnum, a:r.scope)
  if keyword ==# 'LOAD' && !a:r.in_load
    let [a:r.before_load, a:r.in_load] = [a:r.scope, 1]
  elseif keyword ==# 'ENDL' && a:r.in_load
    let [a:r.scope, a:r.in_load] = [a:r.before_load, 0]
  endif
  return [code, a:r.scope]
endfunction

" The global label in force at line lnum, as the assembler reads the text:
" the last Name: or Name:: on or above it, outside comments and macro
" bodies (Name: MACRO defines a macro); a macro call where the tags place a
" label opens its scope; ENDL puts back the scope that stood before its
" LOAD. '' when there is none, and inside a macro's body, whose scope is
" its caller's.
function! quillmark#ScopeAt(lnum) abort
  let lines = getline(1, a:lnum)
  let made = s:MadeLabels(expand('%:p'), lines)
  let r = s:Reader()
  let scope = ''
  let lnum = 0
  for text in lines
    let lnum += 1
    let scope = s:ReadLine(r, text, lnum, made)[1]
  endfor
  return scope
endfunction

" Whether word is a tag's name, remembered for the tags files as they are.
let s:names_seen = {'stamp': [], 'known': {}}
function! s:IsName(word) abort
  let stamp = map(tagfiles(), {_, t -> [t, getftime(t), getfsize(t)]})
  if s:names_seen.stamp != stamp
    let s:names_seen = {'stamp': stamp, 'known': {}}
  endif
  if !has_key(s:names_seen.known, a:word)
    let s:names_seen.known[a:word] = s:HasTag(a:word)
  endif
  return s:names_seen.known[a:word]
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

" The uses file (written by quillmark -u): g:quillmark_uses_file when set,
" else the file named uses beside the first tags file there is. '' when
" there is none.
function! s:UsesFile() abort
  let setting = get(g:, 'quillmark_uses_file', '')
  if setting !=# ''
    return filereadable(setting) ? fnamemodify(setting, ':p') : ''
  endif
  for tags in tagfiles()
    let uses = fnamemodify(tags, ':p:h') . '/uses'
    if filereadable(uses)
      return uses
    endif
  endfor
  return ''
endfunction

" The lines of each uses file read so far, with the time and size they
" were read at: a file is read again only when it has changed.
let s:uses_cache = {}

function! s:UsesLines(file) abort
  let stamp = [getftime(a:file), getfsize(a:file)]
  let known = get(s:uses_cache, a:file, {})
  if get(known, 'stamp', []) != stamp
    let known = {'stamp': stamp, 'lines': readfile(a:file)}
    let s:uses_cache[a:file] = known
  endif
  return known.lines
endfunction

" The lines of name in the sorted lines: a binary search for the first line
" that begins with name and a tab (a tab sorts before every character of a
" name, so the lines' order is the names' order).
function! s:LinesOf(lines, name) abort
  let key = a:name . "\t"
  let [lo, hi] = [0, len(a:lines)]
  while lo < hi
    let mid = (lo + hi) / 2
    if a:lines[mid] <# key
      let lo = mid + 1
    else
      let hi = mid
    endif
  endwhile
  let found = []
  while lo < len(a:lines) && strpart(a:lines[lo], 0, len(key)) ==# key
    call add(found, a:lines[lo])
    let lo += 1
  endwhile
  return found
endfunction

" The names whose uses a reference stands for, resolved as the tag keys
" resolve it: a local .name is Scope.name when that is known, else every
" Other.name that has uses.
function! s:UsesNames(name, lines) abort
  if a:name !~# '^\.[A-Za-z0-9_#@]\+$'
    return [a:name]
  endif
  let scope = quillmark#ScopeAt(line('.'))
  let full = scope . a:name
  if scope !=# '' && (s:HasTag(full) || !empty(s:LinesOf(a:lines, full)))
    return [full]
  endif
  let names = []
  for t in taglist(escape(a:name, '.') . '$')
    if t.name =~# '^[^.]\+\.[^.]\+$' && t.name[len(t.name) - len(a:name):] ==# a:name && index(names, t.name) < 0
      call add(names, t.name)
    endif
  endfor
  let tail = a:name . "\t"
  for line in a:lines
    let tab = stridx(line, "\t")
    let at = stridx(line, tail)
    if at > 0 && at + len(a:name) == tab && index(names, line[: tab - 1]) < 0
      call add(names, line[: tab - 1])
    endif
  endfor
  return names
endfunction

" path made whole and simple, so that two spellings of one file compare
" equal.
function! s:FullPath(path) abort
  return simplify(fnamemodify(a:path, ':p'))
endfunction

" The lines of the file at path: its buffer's when it has one, else the
" file's; none for a file that cannot be read or is over 64 MiB.
function! s:TextOf(path) abort
  let buf = bufnr('^' . escape(a:path, '\.*$^~[]{}') . '$')
  if buf > 0 && bufloaded(buf)
    return getbufline(buf, 1, '$')
  endif
  let size = getfsize(a:path)
  return filereadable(a:path) && size >= 0 && size <= 64 * 1024 * 1024 ? readfile(a:path) : []
endfunction

" What the text of a file must hold for one of names to be written in it:
" a Scope.x may be written .x, and a line must hold that.
function! s:LineNeedles(names) abort
  let needles = {}
  for n in a:names
    let needles[n =~# '^[^.]\+\.' ? matchstr(n, '\..*') : n] = 1
  endfor
  return keys(needles)
endfunction

" What a file must hold: a Scope.x written .x stands under its scope, so
" the file holds Scope (or is where the tags put Scope or Scope.x: a file
" included after the label, a label that a macro made).
function! s:FileNeedles(names) abort
  let needles = {}
  for n in a:names
    let needles[matchstr(n, '^[^.]*')] = 1
  endfor
  return filter(keys(needles), {_, n -> n !=# ''})
endfunction

" The source files where one of names may be written: the .asm and .inc
" files below the first tags file's folder (hidden folders skipped), as
" grep finds those that hold a needle, or Vim where there is no grep.
function! s:SourceFiles(names) abort
  let tags = tagfiles()
  if empty(tags) || empty(a:names)
    return []
  endif
  let dir = fnamemodify(tags[0], ':p:h')
  let needles = s:FileNeedles(a:names)
  let found = []
  for n in a:names + needles
    for t in taglist('^' . escape(n, '\.^$*~[]') . '$')
      if filereadable(t.filename)
        call add(found, s:FullPath(t.filename))
      endif
    endfor
  endfor
  if executable('grep')
    let cmd = 'grep -rlaF --include=*.asm --include=*.inc --include=*.ASM --include=*.INC --exclude-dir=.* '
          \ . join(map(copy(needles), {_, n -> '-e ' . shellescape(n)})) . ' -- ' . shellescape(dir)
    return uniq(sort(found + map(systemlist(cmd), {_, p -> s:FullPath(p)})))
  endif
  for path in globpath(dir, '**/*.asm', 0, 1) + globpath(dir, '**/*.inc', 0, 1)
    let text = join(s:TextOf(path), "\n")
    if path !~# '/\.' && !empty(filter(copy(needles), {_, n -> stridx(text, n) >= 0}))
      call add(found, s:FullPath(path))
    endif
  endfor
  return uniq(sort(found))
endfunction

" The lines (from 1) of lines, the text of the file at path, where a name
" of wanted (a dictionary) is written whole in code, outside comments and
" strings, a local .x as Scope.x with its line's scope.
function! s:WrittenLines(path, lines, wanted) abort
  let made = s:MadeLabels(a:path, a:lines)
  let first = s:FirstScope(a:path)
  let needle = '\V' . join(map(s:LineNeedles(keys(a:wanted)), {_, n -> escape(n, '\')}), '\|')
  let r = s:Reader()
  let [found, global_seen, lnum] = [[], 0, 0]
  for text in a:lines
    let lnum += 1
    let [code, scope] = s:ReadLine(r, text, lnum, made)
    let global_seen = global_seen || r.scope !=# ''
    if code !~# needle
      continue
    endif
    let local = global_seen ? scope : first
    let at = 0
    while 1
      let [run, start, end] = matchstrpos(code, '[A-Za-z0-9_.#@$]\+', at)
      if start < 0
        break
      endif
      let at = end
      if run =~# '\..*\.' || run =~# '\.$'
        continue
      endif
      let n = run[0] !=# '.' ? run : (len(run) >= 2 && local !=# '' && !r.in_body ? local . run : '')
      if n !=# '' && has_key(a:wanted, n)
        call add(found, lnum)
        break
      endif
    endwhile
  endfor
  return found
endfunction

" :QuillmarkUses [name]: fills the quickfix list with every use of name
" (by default the name under the cursor) that the uses file records, each
" with its file, line and the text of that line, and opens the list.
function! quillmark#Uses(name) abort
  let name = a:name !=# '' ? a:name : quillmark#NameUnderCursor()
  if name ==# ''
    echohl ErrorMsg | echomsg 'quillmark: no name under the cursor' | echohl None
    return
  endif
  let file = s:UsesFile()
  let lines = file ==# '' ? [] : s:UsesLines(file)
  let dir = fnamemodify(file, ':h')
  let names = s:UsesNames(name, lines)
  " Each place once: the recorded uses, then the text's, where a
  " definition's own line counts only when a use is recorded there.
  let places = {}
  let defined = {}
  let wanted = {}
  for n in names
    let wanted[n] = 1
    for line in s:LinesOf(lines, n)
      let fields = split(line, "\t", 1)
      if len(fields) >= 3
        let path = s:FullPath(fields[1] =~# '^/' ? fields[1] : dir . '/' . fields[1])
        let places[path . "\n" . str2nr(fields[2])] = [path, str2nr(fields[2])]
      endif
    endfor
    for t in taglist('^' . escape(n, '\.^$*~[]') . '$')
      if t.cmd =~# '^\d\+'
        let defined[s:FullPath(t.filename) . "\n" . str2nr(t.cmd)] = 1
      endif
    endfor
  endfor
  let texts = {}
  for path in s:SourceFiles(names)
    let texts[path] = s:TextOf(path)
    for lnum in s:WrittenLines(path, texts[path], wanted)
      let key = path . "\n" . lnum
      if !has_key(defined, key) && !has_key(places, key)
        let places[key] = [path, lnum]
      endif
    endfor
  endfor
  let items = []
  for [path, lnum] in sort(values(places), {a, b -> a[0] <# b[0] ? -1 : a[0] ># b[0] ? 1 : a[1] - b[1]})
    if !has_key(texts, path)
      let texts[path] = s:TextOf(path)
    endif
    call add(items, {'filename': fnamemodify(path, ':.'), 'lnum': lnum, 'text': get(texts[path], lnum - 1, '')})
  endfor
  let shown = len(names) == 1 ? names[0] : name
  call setqflist([], ' ', {'title': 'Uses of ' . shown, 'items': items})
  if empty(items)
    echomsg 'quillmark: no uses of ' . shown . (file ==# '' ? ' (no uses file)' : '')
    cclose
  else
    botright copen
    wincmd p
  endif
endfunction
