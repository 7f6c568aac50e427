# The front end is built by the shell's own build step (see cmake/shell.cmake); without the
# shell nothing here is needed.
