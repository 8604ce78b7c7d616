-- The pbc protocol-buffer API over "protobuf.c": one environment per Lua state, tables decoded
-- with read-only defaults for absent fields (reading an undeclared key raises), and the pattern
-- mode that packs and unpacks listed fields positionally.
local c = require "protobuf.c"

local M = protobuf
if type(M) ~= "table" then
	M = {}
	protobuf = M
end
M.c = c
M._M = M
M._NAME = "protobuf"
M._PACKAGE = ""
package.loaded.protobuf = M

local env = c._env_new()
M.__gc = c._gc(env)

function M.register(bin)
	c._env_register(env, bin)
end

function M.register_file(filename)
	local f = assert(io.open(filename, "rb"))
	local bin = f:read "*a"
	f:close()
	M.register(bin)
end

function M.encode(typename, tbl, func, ...)
	local bin = c._encode(env, typename, tbl)
	if func then
		local ptr, len = c._buffer(bin)
		return func(ptr, len, ...)
	end
	return bin
end

function M.decode(typename, data, len)
	return c._decode(env, typename, data, len)
end

function M.check(typename, field)
	if field == nil then
		return c._env_type(env, typename)
	end
	return c._env_type(env, typename, field) ~= 0
end

function M.enum_id(enum_type, name)
	return c._env_enum_id(env, enum_type, name)
end

function M.lasterror()
	return c._last_error(env)
end

function M.default(typename, tbl)
	return c._default(env, typename, tbl)
end

-- Decoding is not lazy here: tables are complete already.
function M.extract(tbl)
	return tbl
end

-- Pattern mode -------------------------------------------------------------------------------

local patterns = setmetatable({}, { __mode = "k" })

local function pattern(p)
	local v = patterns[p]
	if v then
		return v
	end
	local typename, names = nil, {}
	for word in p:gmatch "%S+" do
		if typename then
			names[#names + 1] = word
		else
			typename = word
		end
	end
	if not typename or not c._env_type(env, typename) then
		error(string.format("create patten %s (%s) failed", tostring(typename), p))
	end
	local kinds = {}
	for i, name in ipairs(names) do
		local code, sub = c._env_type(env, typename, name)
		if code == 0 then
			error(string.format("create patten %s (%s) failed", typename, p))
		end
		kinds[i] = { code = code % 128, repeated = code >= 128, sub = sub }
	end
	v = { typename = typename, names = names, kinds = kinds }
	patterns[p] = v
	return v
end

local MESSAGE = 6

function M.pack(p, ...)
	local pat = pattern(p)
	local t = {}
	for i, name in ipairs(pat.names) do
		local v = select(i, ...)
		local k = pat.kinds[i]
		if k.code == MESSAGE and v ~= nil then
			local function message(x)
				if type(x) == "string" then
					return (assert(c._decode(env, k.sub, x)))
				end
				return x
			end
			if k.repeated then
				local list = {}
				for j, x in ipairs(v) do
					list[j] = message(x)
				end
				v = list
			else
				v = message(v)
			end
		end
		t[name] = v
	end
	return c._encode(env, pat.typename, t, true)
end

function M.unpack(p, data, len)
	local pat = pattern(p)
	if type(data) ~= "string" then
		error "pattern unpack takes a string"
	end
	return c._unpack(env, pat.typename, pat.names, data)
end

return M
