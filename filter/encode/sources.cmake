# The save side's writers: header, colour map, rows, and the depth table
# they share. Paths are relative to filter/.
set(XWD_ENCODE_SOURCES
    encode/colour_map_writer.cpp
    encode/file_write.cpp
    encode/header_writer.cpp
    encode/row_writer.cpp
    encode/save_layout.cpp
)
