# After project(): /usr/include counts as a directory the compiler searches anyway, so an
# imported target that names it does not put it ahead of the cross compiler's headers.
list(APPEND CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES /usr/include)
