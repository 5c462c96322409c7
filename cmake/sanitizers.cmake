# The sanitizer builds: address and undefined behaviour for every target, or
# the thread sanitizer (the two cannot be combined).
if(ZYN_SANITIZE AND ZYN_SANITIZE_THREAD)
  message(FATAL_ERROR "ZYN_SANITIZE and ZYN_SANITIZE_THREAD exclude each other")
endif()
if(ZYN_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(ZYN_SANITIZE_THREAD)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
