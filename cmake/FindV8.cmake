# V8 from the libnode prefix that scripts/setup unpacks. Only this prefix's
# headers may be on the include path: the machine's Node.js ships another V8.
set(V8_ROOT "${CMAKE_SOURCE_DIR}/build/v8-prefix" CACHE PATH "Unpacked libnode prefix")

find_path(V8_INCLUDE_DIR v8.h
  PATHS ${V8_ROOT}/usr/include/node NO_DEFAULT_PATH)
find_library(V8_LIBRARY NAMES node.so.108 libnode.so.108 node
  PATHS ${V8_ROOT}/usr/lib/x86_64-linux-gnu NO_DEFAULT_PATH)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(V8 REQUIRED_VARS V8_LIBRARY V8_INCLUDE_DIR)

if(V8_FOUND AND NOT TARGET V8::V8)
  add_library(V8::V8 SHARED IMPORTED)
  set_target_properties(V8::V8 PROPERTIES
    IMPORTED_LOCATION ${V8_LIBRARY}
    IMPORTED_NO_SONAME OFF
    INTERFACE_INCLUDE_DIRECTORIES ${V8_INCLUDE_DIR}
    # Debian's build: no pointer compression, no sandbox.
    INTERFACE_COMPILE_DEFINITIONS "V8_DEPRECATION_WARNINGS=0")
  # The prefix is not on the loader path; bake it into every executable.
  get_filename_component(_v8_libdir ${V8_LIBRARY} DIRECTORY)
  set_property(TARGET V8::V8 APPEND PROPERTY INTERFACE_LINK_OPTIONS "-Wl,-rpath,${_v8_libdir}")
endif()
mark_as_advanced(V8_INCLUDE_DIR V8_LIBRARY)
