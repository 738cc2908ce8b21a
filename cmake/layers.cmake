# The library's layers, lowest first: the one list the build follows.
#
# A layer sees its own include folders and those of the layers beneath it, and
# links only against them, so an upward include fails to compile and an upward
# call fails the layer check (tests: layers). Each layer is one folder of its
# own, none inside another's. Adding an operation is adding its file.
#
#   kivo_layer(NAME [INCLUDE folder...] SOURCES folder... [LIBS library...])

kivo_layer(kivo_core
  INCLUDE core/include
  SOURCES core
  LIBS PkgConfig::ICU PkgConfig::NETTLE ${KIVO_LIB_DB} ${KIVO_LIB_CRYPT})

kivo_layer(kivo_platform
  INCLUDE platform/include
  SOURCES platform/common platform/${KIVO_PLATFORM}
  DEVICE_SOURCES platform/common platform/device)

kivo_layer(kivo_storage
  INCLUDE sdk/storage/include
  SOURCES sdk/storage
  LIBS PkgConfig::XML2)

kivo_layer(kivo_services
  INCLUDE sdk/services/include
  SOURCES sdk/services)

kivo_layer(kivo_accounts
  INCLUDE sdk/accounts/include
  SOURCES sdk/accounts)

# The data services: what stands on accounts and on one another.
kivo_layer(kivo_data
  INCLUDE sdk/data/include
  SOURCES sdk/data)

kivo_layer(kivo_updater_lib
  INCLUDE updater/lib
  SOURCES updater/lib)
