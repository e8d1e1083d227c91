# libre (baresip's SIP stack) is the reference this benchmark compares against;
# only this benchmark links it.
pkg_check_modules(LIBRE QUIET IMPORTED_TARGET libre)
if(LIBRE_FOUND)
  target_link_libraries(bench_${name} PRIVATE PkgConfig::LIBRE)
  target_compile_definitions(bench_${name} PRIVATE ZOLU_BENCH_LIBRE=1)
endif()
