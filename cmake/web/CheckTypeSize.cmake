# mpg123's CMake project calls check_type_size without including it.
include(CheckTypeSize)
