# The libraries of ohmlet-exporter's --web.config.file, from Debian's
# packages: OpenSSL (libssl-dev: TLS and SHA-256), yaml-cpp
# (libyaml-cpp-dev) and libxcrypt's crypt (libcrypt-dev). Their static
# libraries where the programs are linked statically, as in a cross build
# for another Linux machine (OHMLET_ALL_STATIC, set at the top); the shared
# ones otherwise, as the exporter itself is linked, so that the system's
# security updates of OpenSSL reach it. Gives the targets OpenSSL::SSL, OpenSSL::Crypto, ohmlet_yaml_cpp and
# ohmlet_crypt.
include_guard(GLOBAL)
if(OHMLET_ALL_STATIC OR CMAKE_EXE_LINKER_FLAGS MATCHES "(^| )-static( |$)")
  set(OPENSSL_USE_STATIC_LIBS ON)
  set(ohmlet_yaml_cpp_names libyaml-cpp.a)
  set(ohmlet_crypt_names libcrypt.a)
else()
  set(ohmlet_yaml_cpp_names yaml-cpp)
  set(ohmlet_crypt_names crypt)
endif()
find_package(OpenSSL 3 REQUIRED)

find_path(OHMLET_YAML_CPP_INCLUDE_DIR yaml-cpp/yaml.h REQUIRED)
find_library(OHMLET_YAML_CPP_LIBRARY NAMES ${ohmlet_yaml_cpp_names} REQUIRED)
add_library(ohmlet_yaml_cpp INTERFACE)
target_include_directories(ohmlet_yaml_cpp SYSTEM INTERFACE ${OHMLET_YAML_CPP_INCLUDE_DIR})
target_link_libraries(ohmlet_yaml_cpp INTERFACE ${OHMLET_YAML_CPP_LIBRARY})

find_path(OHMLET_CRYPT_INCLUDE_DIR crypt.h REQUIRED)
find_library(OHMLET_CRYPT_LIBRARY NAMES ${ohmlet_crypt_names} REQUIRED)
add_library(ohmlet_crypt INTERFACE)
target_include_directories(ohmlet_crypt SYSTEM INTERFACE ${OHMLET_CRYPT_INCLUDE_DIR})
target_link_libraries(ohmlet_crypt INTERFACE ${OHMLET_CRYPT_LIBRARY})
