# The Debian package: `cpack -G DEB` in a build folder (after building it) packs what `cmake --install`
# installs, under /usr. The library dependencies are read from the programs by dpkg-shlibdeps
# (dpkg-dev); what they load by name at run time is added by hand below.

set(CPACK_PACKAGE_NAME plumeo)
set(CPACK_PACKAGE_VENDOR "The Plumeo developers")
# A placeholder address: whoever publishes the package puts theirs here.
set(CPACK_PACKAGE_CONTACT "The Plumeo developers <plumeo@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "photo-effect camera")
# The long description, one line of the control file each (CPack indents them).
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Plumeo takes a picture with the webcam, or opens a photo, and gives it a\n"
  "look of its own: brought upright and down to a small size, more contrast,\n"
  "darkened edges and a colour effect picked at random from those enabled\n"
  "(sepia, black and white, green or yellow tints, high or low saturation). The\n"
  "result is kept in the Plumeo folder of the user's Pictures, and can be\n"
  "uploaded to a photo-share service.\n"
  "\n"
  "Also in this package: plumeo-cli, the same processing, uploads and settings\n"
  "from a terminal; photoshare-devserver, a small photo-share service on\n"
  "loopback for tests and demos; and plumeo-settings-preview, which shows a\n"
  "settings list as the app's settings screen.\n")
set(CPACK_STRIP_FILES ON)

set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${PROJECT_HOMEPAGE_URL}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libcurl is opened with dlopen("libcurl.so.4") on the first upload (platform/CurlLibrary), so
# dpkg-shlibdeps cannot see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4")
# Qt Multimedia reaches the camera through GStreamer: the video4linux source and the JPEG encoder are
# in plugins-good, and the JPEG muxer its stills go through is in plugins-bad (without it only the
# first still of a camera session ever arrives). Without them the app offers the open-photo dialog.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad")

include(CPack)
