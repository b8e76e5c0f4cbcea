# VORNFILM_SANITIZE=address,undefined instruments everything built here.
if(VORNFILM_SANITIZE)
  add_compile_options(-fsanitize=${VORNFILM_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${VORNFILM_SANITIZE})
endif()
