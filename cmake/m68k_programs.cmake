# 68000 programs assembled at build time into flat binaries.
include_guard(GLOBAL)

find_program(M68K_AS m68k-linux-gnu-as REQUIRED)
find_program(M68K_OBJCOPY m68k-linux-gnu-objcopy REQUIRED)

# qm_assemble_programs(TARGET SOURCE_DIR OUTPUT_DIR): each SOURCE_DIR/NAME.s
# becomes OUTPUT_DIR/NAME.bin, built by the custom target TARGET.
function(qm_assemble_programs target source_dir output_dir)
  file(MAKE_DIRECTORY ${output_dir})
  file(GLOB sources CONFIGURE_DEPENDS ${source_dir}/*.s)
  set(bins)
  foreach(src ${sources})
    get_filename_component(name ${src} NAME_WE)
    set(obj ${output_dir}/${name}.o)
    set(bin ${output_dir}/${name}.bin)
    add_custom_command(OUTPUT ${bin}
      COMMAND ${M68K_AS} -m68000 -o ${obj} ${src}
      COMMAND ${M68K_OBJCOPY} -O binary ${obj} ${bin}
      DEPENDS ${src} VERBATIM)
    list(APPEND bins ${bin})
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${bins})
endfunction()
