// Hosts the shared precompiled header of the libraries.
namespace quillhaven_pch { void anchor() {} }
