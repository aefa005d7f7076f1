"""Host programs built from an unpacked release alone, as integrators with other toolchains
build them:

- a Visual C++ style host: Debian's clang for the MSVC targets (i686-pc-windows-msvc,
  x86_64-pc-windows-msvc) and lld-link with its default settings, /SAFESEH on x86, against
  the archive's headers and import libraries (msvc_host/, which needs no C runtime);
- on x64, the same host against import libraries rebuilt from the shipped .def files the way
  `lib /def` does (lld-link given only a .def writes the import library);
- a CMake project (consumer/) that finds both packages with the unpacked folder on
  CMAKE_PREFIX_PATH, natively or with the MinGW-w64 toolchain file.

Each build returns the program's path; a failed step raises BuildFailed with its output.
"""
import os
import re
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_TOP = os.path.normpath(os.path.join(HERE, "..", ".."))
MSVC = {
    "windows-x86": {"target": "i686-pc-windows-msvc", "machine": "x86", "dlltool": "i386",
                    "link": ["/safeseh"]},
    "windows-x64": {"target": "x86_64-pc-windows-msvc", "machine": "x64",
                    "dlltool": "i386:x86-64", "link": []},
}
TOOLCHAINS = {"windows-x86": "mingw-i686.cmake", "windows-x64": "mingw-x86_64.cmake"}
DLLS = {"Ventrix.lib": "Ventrix.dll", "Tagwell.lib": "Tagwell.dll"}


class BuildFailed(Exception):
    pass


def step(args, **kwargs):
    done = subprocess.run(args, capture_output=True, text=True, timeout=300, **kwargs)
    if done.returncode != 0:
        raise BuildFailed(f"{' '.join(args)}: exit {done.returncode}\n{done.stdout}{done.stderr}")
    return done.stdout


def implib_member_problems(tree):
    """Every member of an import library is named after its DLL: no build path inside."""
    problems = []
    for lib, dll in DLLS.items():
        members = step(["llvm-ar", "t", os.path.join(tree, lib)]).split()
        odd = sorted(set(m for m in members if m != dll))
        if not members or odd:
            problems.append(f"{lib} has members {odd or 'none'}, not only {dll}")
    return problems


def msvc_host(platform, tree, work, lib_dir=None):
    """The host compiled and linked as a Visual C++ project would: the archive's header and
    its import libraries (or those in lib_dir)."""
    tool = MSVC[platform]
    out = os.path.join(work, f"msvc-{platform}" + ("-def" if lib_dir else ""))
    os.makedirs(out)
    src = os.path.join(HERE, "msvc_host")
    # kernel32.def carries the x86 decorations; x64 names have none.
    with open(os.path.join(src, "kernel32.def"), encoding="ascii") as f:
        definition = f.read()
    if tool["machine"] != "x86":
        definition = re.sub(r"@\d+$", "", definition, flags=re.M)
    with open(os.path.join(out, "kernel32.def"), "w", encoding="ascii") as f:
        f.write(definition)
    kernel32 = os.path.join(out, "kernel32.lib")
    step(["llvm-dlltool", "-m", tool["dlltool"], "-k", "-d", os.path.join(out, "kernel32.def"),
          "-l", kernel32])
    obj = os.path.join(out, "msvc_host.obj")
    step(["clang", f"--target={tool['target']}", "-std=c90", "-pedantic", "-Wall", "-Wextra",
          "-Werror", "-O1", "-I", tree, "-c", os.path.join(src, "msvc_host.c"), "-o", obj])
    exe = os.path.join(out, "msvc_host.exe")
    libs = [os.path.join(lib_dir or tree, lib) for lib in DLLS]
    step(["lld-link", f"/machine:{tool['machine']}", *tool["link"], "/subsystem:console",
          "/entry:mainCRTStartup", "/nodefaultlib", obj, *libs, kernel32, f"/out:{exe}"])
    return exe


def implibs_from_defs(tree, work):
    """Ventrix.lib and Tagwell.lib made from the shipped .def files alone, in lib /def's
    manner (x64: the names need no decoration there)."""
    out = os.path.join(work, "implibs-from-defs")
    os.makedirs(out)
    for lib, dll in DLLS.items():
        definition = os.path.join(tree, dll.split(".")[0].lower() + ".def")
        step(["lld-link", "/machine:x64", f"/def:{definition}", f"/out:{os.path.join(out, dll)}"])
        if not os.path.isfile(os.path.join(out, lib)):
            raise BuildFailed(f"lld-link /def:{definition} wrote no {lib}")
    return out


def cmake_consumer(platform, tree, work):
    """consumer/ configured with the unpacked folder as its only prefix, and built."""
    build = os.path.join(work, f"cmake-consumer-{platform}")
    args = ["cmake", "-S", os.path.join(HERE, "consumer"), "-B", build, "-G", "Ninja",
            "-DCMAKE_BUILD_TYPE=Release", f"-DCMAKE_PREFIX_PATH={tree}",
            "-DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF", "-DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF"]
    if platform in TOOLCHAINS:
        toolchain = os.path.join(SOURCE_TOP, "cmake", TOOLCHAINS[platform])
        args.append(f"-DCMAKE_TOOLCHAIN_FILE={toolchain}")
    step(args)
    step(["cmake", "--build", build])
    return os.path.join(build, "consumer.exe" if platform in TOOLCHAINS else "consumer")
