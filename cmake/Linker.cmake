# Link with lld when the machine has it: the test executables are linked one
# by one against the same large static libraries, and lld does each in about a
# second where the default linker takes several.
option(KORVAN_USE_LLD "Link with lld when it is installed" ON)
if(KORVAN_USE_LLD AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  find_program(KORVAN_LLD NAMES ld.lld)
  if(KORVAN_LLD)
    include(CheckCXXSourceCompiles)
    include(CMakePushCheckState)
    cmake_push_check_state(RESET)
    set(CMAKE_REQUIRED_LINK_OPTIONS -fuse-ld=lld)
    check_cxx_source_compiles("int main() { return 0; }" KORVAN_LLD_WORKS)
    cmake_pop_check_state()
    if(KORVAN_LLD_WORKS)
      add_link_options(-fuse-ld=lld -Wl,-z,keep-text-section-prefix)
    endif()
  endif()
endif()
