# libbrak: the interface layer and everything below it, as libbrak.so.0 and libbrak.a, with its headers,
# a CMake package (find_package(brak) gives brak::brak) and brak.pc for pkg-config.

# On a multiarch system (Debian and its derivatives) the library goes in lib/<triplet> under any prefix, as
# its packages need it there; a CMAKE_INSTALL_LIBDIR given on the command line wins.
if(CMAKE_LIBRARY_ARCHITECTURE AND NOT DEFINED CMAKE_INSTALL_LIBDIR AND EXISTS /etc/debian_version)
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH "Object code libraries (lib)")
endif()
include(GNUInstallDirs)

set(BRAK_SOVERSION 0)
set(brak_library_layers brak_lib brak_engine brak_platform brak_bigint brak_runtime)

# The shared library holds every object of the interface layer and what they use of the layers below;
# the version script exports the interface's symbols only.
add_library(brak_shared SHARED ${PROJECT_SOURCE_DIR}/src/lib/exported.cpp)
target_link_libraries(brak_shared PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,brak_lib>" brak_engine brak_platform
                                          brak_bigint brak_runtime)
target_include_directories(brak_shared INTERFACE $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
                                                 $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_link_options(brak_shared PRIVATE -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/libbrak.map
                    -Wl,--no-undefined)
set_target_properties(brak_shared PROPERTIES OUTPUT_NAME brak EXPORT_NAME brak VERSION ${PROJECT_VERSION}
                      SOVERSION ${BRAK_SOVERSION} LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/libbrak.map)
target_compile_features(brak_shared INTERFACE cxx_std_23)

# The static library: all objects of the five layers in one archive, so that a program links one file.
set(brak_static_objects "")
foreach(layer IN LISTS brak_library_layers)
  list(APPEND brak_static_objects $<TARGET_OBJECTS:${layer}>)
endforeach()
add_library(brak_static STATIC ${brak_static_objects})
target_include_directories(brak_static INTERFACE $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
                                                 $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
set_target_properties(brak_static PROPERTIES OUTPUT_NAME brak EXPORT_NAME static)
target_compile_features(brak_static INTERFACE cxx_std_23)

add_library(brak::brak ALIAS brak_shared)
add_library(brak::static ALIAS brak_static)

# A shared library is read, not run: 0644, as Debian wants it.
install(TARGETS brak_shared EXPORT brakTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT development
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(TARGETS brak_static EXPORT brakTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/include/brak.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/include/brak/brak.hpp DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/brak
        COMPONENT development)

include(CMakePackageConfigHelpers)
set(BRAK_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/brak)
install(EXPORT brakTargets NAMESPACE brak:: DESTINATION ${BRAK_CMAKE_DIR} COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/brakConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/brakConfig.cmake INSTALL_DESTINATION ${BRAK_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/brakConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/brakConfig.cmake ${PROJECT_BINARY_DIR}/brakConfigVersion.cmake
        DESTINATION ${BRAK_CMAKE_DIR} COMPONENT development)

# pkg-config: the shared library by default; `pkg-config --static` adds what libbrak.a needs.
# The prefix is found from the file's own place, so that an installation under any prefix is right.
file(RELATIVE_PATH brak_pc_to_prefix /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${PROJECT_SOURCE_DIR}/cmake/brak.pc.in ${PROJECT_BINARY_DIR}/brak.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/brak.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
