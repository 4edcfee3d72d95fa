" Vim compiler file for RGBDS (rgbasm, rgblink and rgbfix, as a Makefile
" runs them): :make fills the quickfix list at the innermost place of each
" error and warning, in the forms of RGBDS 0.6 to 1.0. A macro's place is
" in the file that defines it: the text before its first '::'.
" 'makeprg' is left as the user set it.
if exists('current_compiler')
  finish
endif
let current_compiler = 'rgbds'
if exists(':CompilerSet') != 2
  command -nargs=* CompilerSet setlocal <args>
endif
let s:keepcpo = &cpo
set cpo&vim

" The summaries are no errors.
let s:efm = ['%-G%.%#Assembly aborted%.%#', '%-GLinking failed with%.%#', '%-GLinking aborted after%.%#',
      \ '%-GFixing "%.%#" failed with%.%#']
" Before 1.0: 'error: OUTER(n) -> INNER(n):', the message on the lines
" below, indented (a flag after the place); rgblink's on one line,
" 'error: PLACE: message'.
for [s:type, s:word] in [['E', 'error'], ['E', 'FATAL'], ['W', 'warning']]
  for s:place in ['%.%#-> %f::%*[^(](%l):', '%.%#-> %f(%l):', '%f(%l):']
    let s:efm += ['%' . s:type . s:word . ': ' . s:place, '%' . s:type . s:word . ': ' . s:place . ' [-W%.%#]']
  endfor
  let s:efm += ['%' . s:type . s:word . ': [-W%.%#]']
endfor
for [s:type, s:word] in [['E', 'error'], ['E', 'FATAL'], ['W', 'warning']]
  for s:place in ['%.%#-> %f::%*[^(](%l):', '%.%#-> %f(%l):', '%f(%l):']
    let s:efm += ['%' . s:type . s:word . ': ' . s:place . ' %m']
  endfor
endfor
" From 1.0: 'error: message', then '    at INNER(n)' and '    <- OUTER(n)'.
" A second place ('and also:') ends the entry, which stays at the first.
let s:efm += ['%Z%\s%#and also:', '%C%\s%#at %f::%*[^(](%l)%.%#', '%C%\s%#at %f(%l)%.%#', '%-C%\s%#<- %.%#',
      \ '%-C%\s%#...%.%#more...', '%C%\s%\+%m', '%Cwhile expanding symbol%m',
      \ '%Eerror: %m', '%EFATAL: %m', '%Wwarning: %m', '%-G%.%#']
execute 'CompilerSet errorformat=' . escape(join(s:efm, ','), ' \|"')
unlet s:efm s:type s:word s:place

let &cpo = s:keepcpo
unlet s:keepcpo
