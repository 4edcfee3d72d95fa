# Run by cpack before it packs (CPACK_PRE_BUILD_SCRIPTS): for the .deb,
# what Debian's policy asks of the installed tree, which the other archives
# keep as they are: manual pages and the README compressed with gzip -9n,
# and the copyright file and the changelog in the documentation folder.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
file(GLOB_RECURSE roots LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/usr/share/doc/quillmark"
  "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/share/doc/quillmark")
foreach(doc ${roots})
  if(IS_DIRECTORY ${doc})
    get_filename_component(share ${doc}/../.. ABSOLUTE)
    file(COPY ${CPACK_QUILLMARK_PACKAGING}/copyright DESTINATION ${doc})
    file(COPY ${CPACK_QUILLMARK_PACKAGING}/changelog DESTINATION ${doc})
    file(GLOB pages ${share}/man/man1/*.1)
    foreach(file ${pages} ${doc}/changelog ${doc}/README.md)
      execute_process(COMMAND gzip -9nf ${file} RESULT_VARIABLE failed)
      if(failed)
        message(FATAL_ERROR "gzip ${file} failed")
      endif()
    endforeach()
  endif()
endforeach()
