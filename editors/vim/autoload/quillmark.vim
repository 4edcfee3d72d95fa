" The functions behind plugin/quillmark.vim, loaded on first use. Every
" rule that reads RGBDS source (whole names, the scope of a local label,
" where a name is used) is quillmark-lsp's: the plugin asks it one question
" at a time (quillmark-lsp --query, the buffer's text on its standard
" input) and jumps through Vim's own tag commands.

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

" The engine: g:quillmark_server, else quillmark-lsp on the PATH; '' when
" there is none, said once.
let s:missing_said = 0
function! s:Server() abort
  let server = get(g:, 'quillmark_server', 'quillmark-lsp')
  if executable(server)
    return server
  endif
  if !s:missing_said
    let s:missing_said = 1
    echohl WarningMsg
    echomsg 'quillmark: ' . server . ' was not found; set g:quillmark_server to its path. Tag keys fall back to Vim''s own.'
    echohl None
  endif
  return ''
endfunction

" The file: URI of an absolute path, every byte but the plain ones escaped.
function! s:Uri(path) abort
  let path = substitute(a:path, '\\', '/', 'g')
  let escaped = substitute(path, '[^A-Za-z0-9/._~-]',
        \ {m -> join(map(range(len(m[0])), {i, _ -> printf('%%%02X', char2nr(m[0][i]))}), '')}, 'g')
  return 'file://' . (escaped =~# '^/' ? '' : '/') . escaped
endfunction

" The sessions kept with the engine, one for each folder and files read:
" where Vim speaks the protocol over a channel (Vim 9), a question costs
" no start of the engine and no new reading of what it read before.
let s:sessions = {}

function! s:Said(session, channel, message) abort
  if get(a:message, 'method', '') ==# 'window/logMessage' && get(a:message.params, 'type', 9) <= 2
    call add(a:session.said, a:message.params.message)
  endif
endfunction

" The session for folder with tags (and uses) files, started when needed;
" {} where Vim cannot keep one.
function! s:Session(server, folder, tags, uses) abort
  if !has('job') || !exists('*ch_evalexpr') || has('nvim')
    return {}
  endif
  let key = join([a:server, a:folder, a:tags, a:uses], "\n")
  let session = get(s:sessions, key, {})
  if !empty(session) && job_status(session.job) ==# 'run'
    return session
  endif
  let session = {'said': [], 'versions': {}}
  try
    let session.job = job_start([a:server], {'in_mode': 'lsp', 'out_mode': 'lsp', 'err_io': 'null',
          \ 'callback': function('s:Said', [session])})
  catch
    " A Vim whose channels do not speak the protocol.
    return {}
  endtry
  if job_status(session.job) !=# 'run'
    return {}
  endif
  let session.channel = job_getchannel(session.job)
  let settings = {'tagsFile': a:tags}
  if a:uses !=# ''
    let settings.usesFile = a:uses
  endif
  let answer = ch_evalexpr(session.channel, {'method': 'initialize', 'params': {
        \ 'processId': getpid(), 'rootUri': s:Uri(a:folder),
        \ 'workspaceFolders': [{'uri': s:Uri(a:folder), 'name': fnamemodify(a:folder, ':t')}],
        \ 'initializationOptions': {'quillmark': settings},
        \ 'capabilities': {'general': {'positionEncodings': ['utf-8']}}}}, {'timeout': 10000})
  if type(answer) != v:t_dict || !has_key(answer, 'result')
    call job_stop(session.job)
    return {}
  endif
  call ch_sendexpr(session.channel, {'method': 'initialized', 'params': {}})
  let s:sessions[key] = session
  return session
endfunction

" The question of s:Query put to a session: the buffer's text sent as its
" open document first.
function! s:Ask(session, params, uri) abort
  let docversion = get(a:session.versions, a:uri, 0) + 1
  let text = join(getline(1, '$'), "\n") . "\n"
  if docversion == 1
    call ch_sendexpr(a:session.channel, {'method': 'textDocument/didOpen', 'params': {'textDocument':
          \ {'uri': a:uri, 'languageId': 'rgbds', 'version': docversion, 'text': text}}})
  else
    call ch_sendexpr(a:session.channel, {'method': 'textDocument/didChange', 'params': {
          \ 'textDocument': {'uri': a:uri, 'version': docversion}, 'contentChanges': [{'text': text}]}})
  endif
  let a:session.versions[a:uri] = docversion
  let answer = ch_evalexpr(a:session.channel, {'method': 'quillmark/query', 'params': a:params}, {'timeout': 30000})
  let lines = type(answer) == v:t_dict && type(get(answer, 'result', 0)) == v:t_list ? answer.result : []
  " The engine says once what it cannot read: what it said so far.
  return [lines, join(uniq(sort(copy(a:session.said))), ' ')]
endfunction

" Asks the engine (kind: definition, references, callers, callees or name)
" about the name at the cursor, or with name about that name, or (kind
" address) about the address given as a third argument, over the current
" buffer's text: [its answer's lines, what it said of what it could not
" read]; [[], ''] without an engine. A session answers where Vim keeps one,
" else one run of quillmark-lsp --query.
function! s:Query(kind, name, ...) abort
  let address = get(a:, 1, '')
  let server = s:Server()
  if server ==# ''
    return [[], '']
  endif
  " The folder and tags file that Vim's own tag keys read.
  let tags = tagfiles()
  let uses = get(g:, 'quillmark_uses_file', '')
  let uses = uses ==# '' ? '' : fnamemodify(uses, ':p')
  let file = expand('%:p')
  let file = file ==# '' ? getcwd() . '/untitled.asm' : file
  if !empty(tags)
    let folder = fnamemodify(tags[0], ':p:h')
    let session = s:Session(server, folder, fnamemodify(tags[0], ':t'), uses)
    if !empty(session)
      let params = {'kind': a:kind, 'textDocument': {'uri': s:Uri(file)},
            \ 'position': {'line': line('.') - 1, 'character': col('.') - 1}, 'relativeTo': getcwd()}
      if a:name !=# ''
        let params.name = a:name
      endif
      if address !=# ''
        let params.address = address
      endif
      return s:Ask(session, params, s:Uri(file))
    endif
  endif
  let cmd = [server, '--query', a:kind, '--stdin']
  if !empty(tags)
    let cmd += ['--folder', fnamemodify(tags[0], ':p:h'), '--tags-file', fnamemodify(tags[0], ':t')]
  endif
  if uses !=# ''
    let cmd += ['--uses-file', uses]
  endif
  if a:name !=# ''
    let cmd += ['--name', a:name]
  endif
  let cmd += address !=# '' ? [file, address] : [file, line('.'), col('.')]
  let err = tempname()
  let lines = systemlist(join(map(cmd, {_, a -> shellescape(a)})) . ' 2>' . shellescape(err), getline(1, '$'))
  let said = filereadable(err) ? join(readfile(err), ' ') : ''
  call delete(err)
  return [v:shell_error == 0 ? lines : [], said]
endfunction

" Vim's own key for cmd, on the keyword under the cursor.
function! s:Builtin(cmd) abort
  let keys = {'tag': "\<C-]>", 'tselect': 'g]', 'tjump': "g\<C-]>", 'stag': "\<C-W>]"}
  execute 'normal! ' . keys[a:cmd]
endfunction

" Resolves the symbol under the cursor through the engine and jumps to it
" with cmd (tag, tselect, tjump or stag), through Vim's own tag commands,
" so the tag stack and CTRL-T work as usual.
function! quillmark#Jump(cmd) abort
  " The name as written, as the engine reads it, then the tags' names it
  " stands for: more than one, or others than itself (a local label that
  " its scope lacks), are listed.
  let lines = s:Query('name', '')[0]
  let [name, tags] = [get(lines, 1, ''), lines[2:]]
  try
    if index(tags, name) >= 0
      " Only a backslash and a bar would change what the argument means.
      execute a:cmd . ' ' . escape(name, '\|')
    elseif !empty(tags)
      let pattern = join(map(tags, {_, n -> escape(n, '\/')}), '\|')
      execute (a:cmd ==# 'stag' ? 'stselect' : 'tselect') . ' /\V\^\(' . pattern . '\)\$'
    elseif name =~# '\.'
      " A local label that no scope has: Vim's own message names it.
      execute a:cmd . ' ' . escape(name, '\|')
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

" :QuillmarkUses [name]: fills the quickfix list with every place where
" the engine finds name (by default the symbol under the cursor) used, and
" opens it.
function! quillmark#Uses(name) abort
  let names = s:Query('name', a:name)[0]
  if empty(names)
    if s:Server() !=# ''
      echohl ErrorMsg | echomsg 'quillmark: no name under the cursor' | echohl None
    endif
    return
  endif
  let shown = len(names) == 3 ? names[2] : get(names, 1, a:name)
  let [lines, said] = s:Query('references', a:name)
  let items = getqflist({'lines': lines, 'efm': '%f:%l:%c:%m'}).items
  call setqflist([], ' ', {'title': 'Uses of ' . shown, 'items': items})
  if empty(items)
    echomsg 'quillmark: no uses of ' . shown . (said ==# '' ? '' : ' (' . said . ')')
    cclose
  else
    botright copen
    wincmd p
  endif
endfunction

" :QuillmarkAddress {address}: jumps to the label at the address (3a:4123,
" $3A:$4123, or a ROM offset 0x1037c2 or $1037c2) or the nearest one before
" it in its bank, as the symbol files that rgblink wrote place them; CTRL-O
" comes back.
function! quillmark#Address(address) abort
  let [lines, said] = s:Query('address', '', a:address)
  let items = getqflist({'lines': lines, 'efm': '%f:%l:%c:%m'}).items
  if empty(items)
    if s:Server() !=# ''
      echohl ErrorMsg
      echomsg 'quillmark: no label at ' . a:address . (said ==# '' ? '' : ' (' . said . ')')
      echohl None
    endif
    return
  endif
  normal! m'
  execute 'edit ' . fnameescape(bufname(items[0].bufnr))
  call cursor(items[0].lnum, items[0].col)
  echo items[0].text
endfunction

" :QuillmarkCallers and :QuillmarkCallees: the quickfix list of the places
" that reference the label under the cursor, each with its caller's name,
" or of the labels that its body references, at their definitions.
function! quillmark#Calls(kind) abort
  let names = s:Query('name', '')[0]
  let [lines, said] = s:Query(a:kind, '')
  let shown = get(names, 2, get(names, 1, ''))
  let title = (a:kind ==# 'callers' ? 'Callers of ' : 'Callees of ') . shown
  let items = getqflist({'lines': lines, 'efm': '%f:%l:%c:%m'}).items
  call setqflist([], ' ', {'title': title, 'items': items})
  if empty(items)
    echomsg 'quillmark: no ' . a:kind . ' of ' . (shown ==# '' ? 'a label under the cursor' : shown)
          \ . (said ==# '' ? '' : ' (' . said . ')')
    cclose
  else
    botright copen
    wincmd p
  endif
endfunction
