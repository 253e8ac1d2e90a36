# Boost's headers for a cross compiler. They are the same on every platform,
# so the build machine's copy serves; the compiler reaches it through a
# directory that holds nothing but a `boost` link, so that no other header of
# the build machine's /usr/include can stand in for the target's own.
set(OHMLET_BOOST_HEADERS /usr/include/boost CACHE PATH "The Boost header tree to cross-build with")
if(NOT EXISTS ${OHMLET_BOOST_HEADERS}/version.hpp)
  message(FATAL_ERROR "No Boost headers at ${OHMLET_BOOST_HEADERS} (Debian: libboost-dev)")
endif()
set(ohmlet_boost_root ${PROJECT_BINARY_DIR}/boost-headers)
file(MAKE_DIRECTORY ${ohmlet_boost_root})
file(CREATE_LINK ${OHMLET_BOOST_HEADERS} ${ohmlet_boost_root}/boost SYMBOLIC)

# find_package(Boost) then takes its headers from there, and only from there.
set(Boost_NO_BOOST_CMAKE ON)
set(Boost_NO_SYSTEM_PATHS ON)
set(Boost_INCLUDE_DIR ${ohmlet_boost_root} CACHE PATH "" FORCE)
