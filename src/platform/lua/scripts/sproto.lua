-- sproto objects over "sproto.core": typed encode/decode, protocols, and the RPC host that
-- frames a request or response behind a package header.
local core = require "sproto.core"

local sproto = {}
local host = {}

local weak = { __mode = "kv" }
local sproto_mt = { __index = sproto }
local host_mt = { __index = host }

function sproto_mt:__gc()
	core.deleteproto(self.__cobj)
end

function sproto.new(bin)
	local cobj = assert(core.newproto(bin))
	local self = {
		__cobj = cobj,
		__tcache = setmetatable({}, weak),
		__pcache = setmetatable({}, weak),
	}
	-- Lua 5.1 and LuaJIT run __gc for userdata only: a proxy carries the schema's lifetime
	-- there, or every object made would keep its schema until the process ends.
	if newproxy then
		local proxy = newproxy(true)
		getmetatable(proxy).__gc = function()
			core.deleteproto(cobj)
		end
		self.__proxy = proxy
	end
	return setmetatable(self, sproto_mt)
end

-- An object over a schema shared with another state (core.loadproto): never freed here.
function sproto.sharenew(cobj)
	local self = {
		__cobj = cobj,
		__tcache = setmetatable({}, weak),
		__pcache = setmetatable({}, weak),
	}
	return setmetatable(self, { __index = sproto })
end

function sproto.parse(text)
	local parser = require "sprotoparser"
	return sproto.new(parser.parse(text))
end

local function querytype(self, typename)
	local v = self.__tcache[typename]
	if not v then
		v = core.querytype(self.__cobj, typename)
		self.__tcache[typename] = v
	end
	return v
end

function sproto:exist_type(typename)
	return querytype(self, typename) ~= nil
end

function sproto:encode(typename, tbl)
	local st = querytype(self, typename)
	assert(st, "type not found")
	return core.encode(st, tbl)
end

function sproto:decode(typename, ...)
	local st = querytype(self, typename)
	assert(st, "type not found")
	return core.decode(st, ...)
end

function sproto:pencode(typename, tbl)
	local st = querytype(self, typename)
	assert(st, "type not found")
	return core.pack(core.encode(st, tbl))
end

function sproto:pdecode(typename, ...)
	local st = querytype(self, typename)
	assert(st, "type not found")
	return core.decode(st, core.unpack(...))
end

local function queryproto(self, pname)
	local v = self.__pcache[pname]
	if not v then
		local other, req, resp = core.protocol(self.__cobj, pname)
		assert(other, tostring(pname) .. " not found")
		local name, tag = pname, other
		if type(pname) == "number" then
			name, tag = other, pname
		end
		v = { request = req, response = resp, name = name, tag = tag }
		self.__pcache[name] = v
		self.__pcache[tag] = v
	end
	return v
end

sproto.queryproto = queryproto

function sproto:exist_proto(pname)
	local v = self.__pcache[pname]
	if not v then
		return core.protocol(self.__cobj, pname) ~= nil
	end
	return true
end

function sproto:request_encode(protoname, tbl)
	local p = queryproto(self, protoname)
	local request = p.request
	if request then
		return core.encode(request, tbl), p.tag
	end
	return "", p.tag
end

function sproto:response_encode(protoname, tbl)
	local p = queryproto(self, protoname)
	local response = p.response
	if response then
		return core.encode(response, tbl)
	end
	return ""
end

function sproto:request_decode(protoname, ...)
	local p = queryproto(self, protoname)
	local request = p.request
	if request then
		return core.decode(request, ...), p.name
	end
	return nil, p.name
end

function sproto:response_decode(protoname, ...)
	local p = queryproto(self, protoname)
	local response = p.response
	if response then
		return (core.decode(response, ...))
	end
end

sproto.pack = core.pack
sproto.unpack = core.unpack

function sproto:default(typename, kind)
	if kind == nil then
		local st = querytype(self, typename)
		return st and core.default(st)
	end
	local p = queryproto(self, typename)
	if kind == "REQUEST" then
		if p.request then
			return core.default(p.request)
		end
	elseif kind == "RESPONSE" then
		if p.response then
			return core.default(p.response)
		end
	else
		error "Invalid type"
	end
end

-- RPC ---------------------------------------------------------------------------------------

local header_tmp = {}

function sproto:host(packagename)
	packagename = packagename or "package"
	local obj = {
		__proto = self,
		__package = assert(core.querytype(self.__cobj, packagename), "type package not found"),
		__session = {},
	}
	return setmetatable(obj, host_mt)
end

local function gen_response(self, response, session)
	return function(args, ud)
		header_tmp.type = nil
		header_tmp.session = session
		header_tmp.ud = ud
		local header = core.encode(self.__package, header_tmp)
		if response then
			local content = core.encode(response, args)
			return core.pack(header .. content)
		end
		return core.pack(header)
	end
end

function host:dispatch(...)
	local bin = core.unpack(...)
	header_tmp.type = nil
	header_tmp.session = nil
	header_tmp.ud = nil
	local header, size = core.decode(self.__package, bin, header_tmp)
	local content = bin:sub(size + 1)
	if header.type then
		-- a request
		local proto = queryproto(self.__proto, header.type)
		local result
		if proto.request then
			result = core.decode(proto.request, content)
		end
		if header_tmp.session then
			return "REQUEST", proto.name, result, gen_response(self, proto.response, header_tmp.session), header.ud
		end
		return "REQUEST", proto.name, result, nil, header.ud
	end
	-- a response
	local session = assert(header_tmp.session, "session not found")
	local response = assert(self.__session[session], "Unknown session")
	self.__session[session] = nil
	if response == true then
		return "RESPONSE", session, nil, header.ud
	end
	local result = core.decode(response, content)
	return "RESPONSE", session, result, header.ud
end

function host:attach(sp)
	return function(name, args, session, ud)
		local proto = queryproto(sp, name)
		header_tmp.type = proto.tag
		header_tmp.session = session
		header_tmp.ud = ud
		local header = core.encode(self.__package, header_tmp)
		if session then
			self.__session[session] = proto.response or true
		end
		if proto.request then
			local content = core.encode(proto.request, args)
			return core.pack(header .. content)
		end
		return core.pack(header)
	end
end

return sproto
