" Jumps to every tag of the tags file named by $TAGS_FILE with :tag (and
" :tnext for a name with several definitions), as a user would, and writes
" "name<Tab>file<Tab>line" for every place reached to $JUMPS_OUT.
let s:out = []
let s:names = []
let s:count = {}
for s:line in readfile($TAGS_FILE)
  let s:name = split(s:line, "\t")[0]
  if !has_key(s:count, s:name)
    call add(s:names, s:name)
    let s:count[s:name] = 0
  endif
  let s:count[s:name] += 1
endfor
for s:name in s:names
  try
    execute 'silent tag ' . escape(s:name, '|"\')
    call add(s:out, s:name . "\t" . bufname('%') . "\t" . line('.'))
    for s:i in range(2, s:count[s:name])
      silent tnext
      call add(s:out, s:name . "\t" . bufname('%') . "\t" . line('.'))
    endfor
  catch
    call add(s:out, s:name . "\tnot found: " . v:exception)
  endtry
endfor
call writefile(s:out, $JUMPS_OUT)
qall!
