# The RAR codec module (Rar.dll): the decoders of RAR 1.5 to RAR 5 with the codec exports the
# 7-Zip codec library's handlers load them through. Copied by build-rar-dll.cmake into the
# unpacked sources as CPP/7zip/Bundles/MarloxRar/makefile.gcc and built with the sources' own
# rules (7zip_gcc.mak).

PROG = Rar
DEF_FILE = ../../Compress/Codec.def

LOCAL_FLAGS = \
  -DZ7_ST \

COMMON_OBJS = \
  $O/CRC.o \
  $O/NewHandler.o \

7ZIP_COMMON_OBJS = \
  $O/InBuffer.o \
  $O/OutBuffer.o \
  $O/StreamUtils.o \

COMPRESS_OBJS = \
  $O/CodecExports.o \
  $O/DllExportsCompress.o \
  $O/LzOutWindow.o \
  $O/Rar1Decoder.o \
  $O/Rar2Decoder.o \
  $O/Rar3Decoder.o \
  $O/Rar3Vm.o \
  $O/Rar5Decoder.o \
  $O/RarCodecsRegister.o \

C_OBJS = \
  $O/7zCrc.o \
  $O/7zCrcOpt.o \
  $O/Alloc.o \
  $O/CpuArch.o \
  $O/Ppmd7.o \
  $O/Ppmd7Dec.o \
  $O/Ppmd7aDec.o \

OBJS = \
  $(COMMON_OBJS) \
  $(7ZIP_COMMON_OBJS) \
  $(COMPRESS_OBJS) \
  $(C_OBJS) \

include ../../7zip_gcc.mak
