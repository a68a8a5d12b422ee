# NORVALK_FUZZ: the libFuzzer harnesses of tests/fuzz, everything compiled for coverage with
# AddressSanitizer and UndefinedBehaviorSanitizer (clang only). NORVALK_SANITIZE: the same two
# sanitizers without the fuzzer, for running the tests under them (gcc or clang).
option(NORVALK_FUZZ "Build the fuzz harnesses with libFuzzer, ASan and UBSan (clang only)" OFF)
option(NORVALK_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(NORVALK_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "NORVALK_FUZZ needs clang (CC=clang CXX=clang++)")
endif()
if(NORVALK_FUZZ OR NORVALK_SANITIZE)
  # A report stops the program: a finding must not scroll past as a warning.
  set(norvalk_sanitizers -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  if(NORVALK_FUZZ)
    list(APPEND norvalk_sanitizers -fsanitize=fuzzer-no-link)
  endif()
  add_compile_options(${norvalk_sanitizers})
  add_link_options(-fsanitize=address,undefined)
endif()
