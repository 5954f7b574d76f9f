# No build folder enters what is built: file names in the line tables, in
# __FILE__ and the compile folder are written relative to the source tree,
# and generated sources and the unity batches under "build/", so that two
# builds of one commit in two folders give the same bytes. (g++ tries the
# last map first: the build folder may lie inside the source tree.)
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}=. -ffile-prefix-map=${CMAKE_BINARY_DIR}=build)
