" Reads each RGBDS release's output of each broken project in
" tests/fixtures/builds with the compiler file (:compiler rgbds), as :make
" would, in the project's folder, and checks the quickfix list's places
" against tests/editors/build_cases.tsv: each row's file and line, error or
" warning; the rows without a place give no place.
" Writes one line per check to $RESULTS: "ok WHAT" or "FAIL WHAT: why".
set nomore
compiler rgbds
let s:results = []
let s:builds = $BUILDS_DIR
let s:rows = {}
for s:line in readfile($CASES_DIR . '/build_cases.tsv')
  if s:line =~# '^#' || s:line ==# ''
    continue
  endif
  let s:f = split(s:line, "\t", 1)
  if s:f[1] !=# ''
    let s:rows[s:f[0]] = get(s:rows, s:f[0], []) + [s:f[1] . ':' . s:f[2] . ' ' . (s:f[3] ==# 'error' ? 'E' : 'W')]
  elseif !has_key(s:rows, s:f[0])
    let s:rows[s:f[0]] = []
  endif
endfor
for s:release in sort(readdir(s:builds . '/outputs'))
  for s:case in sort(keys(s:rows))
    execute 'cd ' . fnameescape(s:builds . '/' . s:case)
    execute 'cgetfile ' . fnameescape(s:builds . '/outputs/' . s:release . '/' . s:case . '.out')
    let s:got = []
    for s:e in getqflist()
      if s:e.valid && s:e.bufnr > 0
        call add(s:got, fnamemodify(bufname(s:e.bufnr), ':.') . ':' . s:e.lnum . ' ' . toupper(s:e.type))
      endif
    endfor
    let s:what = s:release . ' ' . s:case
    call add(s:results, s:got ==# s:rows[s:case] ? 'ok ' . s:what : 'FAIL ' . s:what . ': ' . string(s:got) . ', want ' . string(s:rows[s:case]))
  endfor
endfor
call writefile(s:results, $RESULTS)
qall!
