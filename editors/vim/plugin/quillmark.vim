" quillmark: tag jumps that take the symbol under the cursor as RGBDS spells
" it (Copy#2, Read@HL, Main.loop) and resolve a local label (.loop) under
" the global label whose scope it is in. See :help quillmark.
if exists('g:loaded_quillmark') || &compatible
  finish
endif
let g:loaded_quillmark = 1

nnoremap <silent> <Plug>(quillmark-tag) :<C-U>call quillmark#Jump('tag')<CR>
nnoremap <silent> <Plug>(quillmark-tselect) :<C-U>call quillmark#Jump('tselect')<CR>
nnoremap <silent> <Plug>(quillmark-tjump) :<C-U>call quillmark#Jump('tjump')<CR>
nnoremap <silent> <Plug>(quillmark-stag) :<C-U>call quillmark#Jump('stag')<CR>
nnoremap <silent> <Plug>(quillmark-uses) :<C-U>call quillmark#Uses('')<CR>

" Every use of a name that the uses file (quillmark -u) records.
command! -nargs=? QuillmarkUses call quillmark#Uses(<q-args>)
" The label at an address, as rgblink's symbol files place it.
command! -nargs=1 QuillmarkAddress call quillmark#Address(<q-args>)
" Who references the label under the cursor, and what its body references.
command! QuillmarkCallers call quillmark#Calls('callers')
command! QuillmarkCallees call quillmark#Calls('callees')

augroup quillmark
  autocmd!
  autocmd BufNewFile,BufRead *.asm,*.inc,*.z80,*.sm83 call quillmark#Attach()
  autocmd FileType rgbds,asm call quillmark#Attach()
augroup END
