# Run by CPack on the staged files: strips the program as Debian's own packages are (dh_strip), its symbols and the
# compiler's .comment and .note sections, which nothing reads at run time.
file(GLOB programs ${CPACK_TEMPORARY_DIRECTORY}/usr/bin/*)
foreach(program IN LISTS programs)
    execute_process(COMMAND ${CPACK_QUORVEL_STRIP} --remove-section=.comment --remove-section=.note ${program}
                    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
