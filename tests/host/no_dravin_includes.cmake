# Fails when a source of the stand-in host includes the plug-in's own code:
# the plug-in depends on the host, never the reverse.
file(GLOB_RECURSE host_files "${HOST_DIR}/*.h" "${HOST_DIR}/*.cpp")
foreach(file IN LISTS host_files)
  file(STRINGS "${file}" hits REGEX "#include[ \t]+[\"<]dravin/")
  if(hits)
    message(FATAL_ERROR "${file} includes plug-in code: ${hits}")
  endif()
endforeach()
