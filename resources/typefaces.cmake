# The carried typefaces, taken from the Debian font packages fonts-lato and
# fonts-roboto-unhinted (scripts/install-deps.sh installs both). They stand in
# for the families the interface asks for: Lato serves "Avenir", Roboto and
# Roboto Condensed serve "Roboto". Licences: resources/fonts/.
set(VARNOK_LATO_DIR "/usr/share/fonts/truetype/lato"
    CACHE PATH "Folder of the Lato .ttf files (Debian package fonts-lato)")
set(VARNOK_ROBOTO_DIR "/usr/share/fonts/truetype/roboto/unhinted"
    CACHE PATH "Folder of the unhinted Roboto .ttf files (Debian package fonts-roboto-unhinted)")

set(varnok_typeface_files
    typefaceLatoRegular        "${VARNOK_LATO_DIR}/Lato-Regular.ttf"
    typefaceLatoHeavy          "${VARNOK_LATO_DIR}/Lato-Heavy.ttf"
    typefaceLatoLight          "${VARNOK_LATO_DIR}/Lato-Light.ttf"
    typefaceLatoMedium         "${VARNOK_LATO_DIR}/Lato-Medium.ttf"
    typefaceLatoBlack          "${VARNOK_LATO_DIR}/Lato-Black.ttf"
    typefaceRobotoRegular      "${VARNOK_ROBOTO_DIR}/RobotoTTF/Roboto-Regular.ttf"
    typefaceRobotoMedium       "${VARNOK_ROBOTO_DIR}/RobotoTTF/Roboto-Medium.ttf"
    typefaceRobotoBold         "${VARNOK_ROBOTO_DIR}/RobotoTTF/Roboto-Bold.ttf"
    typefaceRobotoCondensedBold "${VARNOK_ROBOTO_DIR}/RobotoCondensed-Bold.ttf")

while(varnok_typeface_files)
    list(POP_FRONT varnok_typeface_files symbol file)
    if(NOT EXISTS "${file}")
        message(FATAL_ERROR "Missing typeface ${file}: run scripts/install-deps.sh "
                            "(packages fonts-lato and fonts-roboto-unhinted)")
    endif()
    varnok_embed(VARNOK_RESOURCE_SOURCES ${symbol} "${file}")
endwhile()
