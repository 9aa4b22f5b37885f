# Makes the Windows download, run by the build with cmake -P: OUT_FOLDER/NAME.zip holding
# firmlink.exe and firmlink-image.exe without their symbols, README.txt, LICENSE.txt and
# SHA256SUMS of them;
# OUT_FOLDER/NAME keeps what went in. Entries are dated by SOURCE_DATE_EPOCH when it is set: a
# release's files carry its date.
# Variables: EXE, IMAGE_TOOL, README, LICENCE, STRIP, OUT_FOLDER, NAME.
set(stage ${OUT_FOLDER}/${NAME})
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage})
execute_process(COMMAND ${STRIP} --strip-all -o ${stage}/firmlink.exe ${EXE}
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${STRIP} --strip-all -o ${stage}/firmlink-image.exe ${IMAGE_TOOL}
                COMMAND_ERROR_IS_FATAL ANY)
file(COPY_FILE ${README} ${stage}/README.txt)
file(COPY_FILE ${LICENCE} ${stage}/LICENSE.txt)

set(files firmlink.exe firmlink-image.exe README.txt LICENSE.txt)
set(sums "")
foreach(file IN LISTS files)
  file(SHA256 ${stage}/${file} hash)
  string(APPEND sums "${hash}  ${file}\n")
endforeach()
file(WRITE ${stage}/SHA256SUMS "${sums}")

string(TIMESTAMP when "%Y-%m-%d %H:%M:%S UTC" UTC)
file(REMOVE ${OUT_FOLDER}/${NAME}.zip)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${OUT_FOLDER}/${NAME}.zip --format=zip
                        "--mtime=${when}" ${files} SHA256SUMS
                WORKING_DIRECTORY ${stage} COMMAND_ERROR_IS_FATAL ANY)
