if(QUELO_SANITIZE)
  # float-cast-overflow is not part of "undefined": tablet numbers become
  # screen coordinates, and an out-of-range conversion must stop the test.
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined,float-cast-overflow)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()
