# The toolkit lives in zolu_ui, which the other benchmarks do not need.
target_link_libraries(bench_${name} PRIVATE zolu_ui)
