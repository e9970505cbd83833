# The carried SVG pictures (our own artwork, resources/pictures/).
set(varnok_picture_files
    pictureLogo               logo.svg
    pictureHomeButton         home-button.svg
    pictureArrow              arrow.svg
    pictureQz3Front           qz3-front.svg
    pictureQz3Connected       qz3-connected.svg
    pictureBriskoFront        brisko-front.svg
    pictureBriskoConnected    brisko-connected.svg
    pictureMixbayProFront     mixbay-pro-front.svg
    pictureMixbayProConnected mixbay-pro-connected.svg
    pictureCamtrelXrFront     camtrel-xr-front.svg
    pictureCamtrelXrConnected camtrel-xr-connected.svg
    pictureDelvoMiniFront     delvo-mini-front.svg
    pictureDelvoMiniConnected delvo-mini-connected.svg)

# Besides its symbol, each picture can be found by its file name
# (pictureNamed in Pictures.h): the product table names its pictures so.
set(varnok_picture_declarations "")
set(varnok_picture_rows "")
while(varnok_picture_files)
    list(POP_FRONT varnok_picture_files symbol file)
    varnok_embed(VARNOK_RESOURCE_SOURCES ${symbol} "${CMAKE_CURRENT_LIST_DIR}/pictures/${file}")
    string(APPEND varnok_picture_declarations "VARNOK_DECLARE_BLOB (${symbol})\n")
    string(APPEND varnok_picture_rows "    { \"${file}\", { ${symbol}, ${symbol}_size } },\n")
endwhile()
configure_file("${CMAKE_CURRENT_LIST_DIR}/PictureIndex.cpp.in" "${CMAKE_CURRENT_BINARY_DIR}/PictureIndex.cpp" @ONLY)
list(APPEND VARNOK_RESOURCE_SOURCES "${CMAKE_CURRENT_BINARY_DIR}/PictureIndex.cpp")
