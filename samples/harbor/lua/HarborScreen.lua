-- The harbour screen: a panel of the "HarborScreen" UI package with a title, the ship's picture, the
-- news (rich text with an emoji), the berths (a list), the sail button, a paint card, the ship's
-- model in a model view, and a corner label.
local HarborScreen = {}

local function FillBerths(list)
    list:SetItemRenderer(function(index, item)
        item:GetChild("label").text = "Berth " .. (index + 1)
    end)
    list.numItems = 4
end

local function Sail(screen)
    local button = screen:GetChild("sail")
    button.title = "Sailing"
    screen:GetChild("status").text = "The ship has left the harbour"
    local ship = screen:GetChild("ship")
    local tween = TweenUtils.TweenFloat(1, 0.4, 0.5, function(v) ship.alpha = v end)
    TweenUtils.OnComplete(tween, function()
        print_log(string.format("HarborScreen: the ship fades to %.1f", ship.alpha))
    end)
    print_log("HarborScreen: the sail button was tapped; status: " .. screen:GetChild("status").text)
end

-- The ship's model from the "models" bundle, drawn by the view's own camera over the part of
-- the panel's picture behind it. Loading it starts its show (a turn about the mast); every half
-- second the view is asked whether the show has played through.
local function ShowShipModel(screen)
    local holder = screen:GetChild("model")
    if not holder then
        print_error("HarborScreen: the model view's placeholder is missing")
        return
    end
    local view = RenderImage.New(holder)
    HarborScreen.modelView = view
    view:InitCamera("models@models/ModelCamera", function(cameraObject)
        if not cameraObject then
            print_error("HarborScreen: the model view's camera did not load")
            return
        end
        view:SetBackground(screen:GetChild("bg"))
        view:AddModelAt("models@models/Ship", 0, function(ship)
            if not ship then
                print_error("HarborScreen: the ship's model did not load")
                return
            end
            local animator = ship.transform:GetChild(1):GetChild(2):GetComponent("Animator")
            view:SetModelState(1)
            print_log(string.format(
                "HarborScreen: the model view shows %s under %s (camera sees layer mask %d); its show plays at speed %.2f",
                ship.name, view.modelRoot.name, view.camera.cullingMask, animator.speed))
            local timer
            timer = Corvanta.UiTimers.Add(0.5, 0, function()
                view:isOver()
                if animator:GetInteger("state") == 0 then
                    print_log("HarborScreen: the ship's show has played through; its state is back to 0")
                    Corvanta.UiTimers.Remove(timer)
                end
            end)
        end)
    end)
end

-- The harbour film (played by the harbour panel's video manager) in a picture on the screen:
-- the film's texture is drawn as it plays, and its last picture stays.
function HarborScreen.ShowFilm(texture)
    local screen = HarborScreen.screen
    if not screen or not texture then return end
    local film = Corvanta.UiImage.New()
    film.name = "film"
    film:SetNativeTexture(texture)
    film:SetSize(66, 44)
    film.x, film.y = 262, 14
    screen:AddChild(film)
    print_log(string.format("HarborScreen: the harbour film shows in a %dx%d picture (%dx%d texels)",
        film.width, film.height, texture.width, texture.height))
end

function HarborScreen.Open()
    -- The emoji pictures first: rich text fields learn them when the first one is made.
    ExUIPackage.AddPackage("emoji", false)
    ExUIPackage.AddPackage("HarborScreen", false)
    local screen = ExUIPackage.CreateObject("HarborScreen", "Main")
    if not screen then
        print_error("HarborScreen: the harbour screen could not be made")
        return
    end
    Corvanta.UiStage.inst:Layer(0):AddChild(screen)
    HarborScreen.screen = screen
    FillBerths(screen:GetChild("berths"))
    local news = screen:GetChild("news")
    news.text = "Welcome aboard [:1f600] [color=#FFD040]fair winds today[/color]"
    local ship = screen:GetChild("ship")
    print_log(string.format("HarborScreen: shown with %d berths, %d emoji in the news, ship picture %s",
        screen:GetChild("berths").numChildren, news.imageCount, ship.failed and "missing" or "shown"))
    screen:GetChild("sail"):OnClick(function() Sail(screen) end)
    -- The paint card: a drag scratches the button picture away.
    local card = screen:GetChild("card")
    if card and card.InitMark then
        card:InitMark(0.9, "", function(share)
            print_log(string.format("HarborScreen: the paint card is %.0f%% painted%s", share * 100,
                card:isFinish() and ", finished" or ""))
        end)
    else
        print_error("HarborScreen: the paint card is missing")
    end
    ShowShipModel(screen)
    Corvanta.UiTimers.AddUpdate(function()
        Corvanta.ScreenLabels.Label(1080, 8, 192, 24, "Harbor demo", 14)
    end)
end

return HarborScreen
