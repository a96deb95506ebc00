# Two builds of one commit give the same bytes, in any folders and at any
# times: the linker writes no time into the PE headers, and the compiler
# writes the source and build folders (in __FILE__, for instance) as relative
# paths. Only for the Windows builds: the native ones keep absolute paths for
# debuggers and gcov.
add_link_options(LINKER:--no-insert-timestamp)
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/= -ffile-prefix-map=${PROJECT_BINARY_DIR}/=)
